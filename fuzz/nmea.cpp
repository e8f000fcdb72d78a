// The receive step and the GGA parser on arbitrary bytes: blocks of any
// content and length through a script port, the framing on the bytes in
// memory, and any text as a sentence, also as the recorded track reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/serial_link.h"
#include "gps/gga_detail.h"
#include "gps/gga_parser.h"
#include "gps/nmea_framing.h"
#include "gps/nmea_receiver.h"
#include "gps/receiver.h"
#include "logs/gpx_track.h"
#include "logs/recording.h"
#include "platform/host.h"
#include "platform/port_table.h"
#include "platform/script/script_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    portTableConfigure({{0, "script"}});
    serialLink.port = portTableOpen(0);
    serialLink.running = 1;
    // Fuzzed fixes are not for the user's tracks folder.
    setTrackRecording(false);
    return true;
  }();
  (void)ready;

  // Each block: a length byte, then that many bytes (up to 255, more than a read takes).
  size_t at = 0;
  while (at < size) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    const std::string block(reinterpret_cast<const char*>(data + at + 1), length);
    at += 1 + length;
    if (block.size() == 1 && block[0] == '!') {
      scriptPortQueueFail(0);
    } else {
      scriptPortQueueRead(0, block);
    }
    gpsReceiveStep();
  }

  // The pure framing on the whole input, and the GGA reader on it as one sentence.
  LineAssembler lines;
  appendReceived(lines, reinterpret_cast<const char*>(data), size);
  char sentence[200];
  while (takeSentence(lines, sentence, sizeof sentence)) checksumPasses(sentence);
  std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
  FixDetail detail;
  readGgaDetail(text.c_str(), ReceiverStatus{}, SYSTEMTIME{2024, 5, 3, 1, 12, 0, 0, 0}, detail);
  std::string point;
  if (appendGpxTrackPoint(detail, point) && point.find('?') != std::string::npos) __builtin_trap();
  GpsFix fix;
  readGgaSentence(text.data(), fix);

  // The parser on the raw input as one sentence.
  const size_t n = std::min(size, sizeof(nmeaReceiver.sentence) - 1);
  std::memcpy(nmeaReceiver.sentence, data, n);
  nmeaReceiver.sentence[n] = 0;
  parseGga();
  return 0;
}
