// One receive step: what the port has, added to the partial sentence kept from
// the step before; every sentence now complete framed, tested and handed to
// its handler, in the order it came.
#include "gps/receiver.h"

#include <cstring>

#include "core/gps_fix.h"
#include "core/serial_link.h"
#include "gps/gga_parser.h"
#include "gps/nmea_framing.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_status.h"
#include "logs/recording.h"
#include "map/driving_view.h"

namespace {

// A receiver sends its fix every second: a few missed ones do not lose it.
constexpr DWORD fixHoldTicks = 3000;
// Longer than any receiver stays quiet while it works.
constexpr DWORD silenceTicks = 5000;

// The one place a passing sentence goes on to what reads its type.
struct SentenceHandler {
  const char* type;
  int (*handle)();
};
int handleGga() {
  readGgaStatus(nmeaReceiver.sentence, receiverStatus);
  return parseGga();
}
// The status strip's fields; a sentence too short for them changes nothing.
// The course also steers the course-up view.
int handleRmc() {
  if (readRmcStatus(nmeaReceiver.sentence, receiverStatus))
    offerCourse(receiverStatus.speedKmh, receiverStatus.course, GetTickCount());
  return 1;
}
int handleGsa() { return readGsaStatus(nmeaReceiver.sentence, receiverStatus), 1; }
int handleGsv() { return readGsvStatus(nmeaReceiver.sentence, receiverStatus), 1; }

constexpr SentenceHandler sentenceHandlers[] = {
    {"GGA", handleGga},
    {"RMC", handleRmc},
    {"GSA", handleGsa},
    {"GSV", handleGsv},
};

int dispatchSentence(const char* sentence) {
  for (const SentenceHandler& handler : sentenceHandlers) {
    if (sentenceHasType(sentence, handler.type)) return handler.handle();
  }
  return 1;
}

void showAsText(const char* sentence) {
  // A sentence too long for the window's text is cut; NMEA allows 82 characters.
  WCHAR* text = nmeaReceiver.lastSentenceText;
  constexpr size_t textRoom = sizeof(nmeaReceiver.lastSentenceText) / sizeof(WCHAR) - 1;
  size_t i = 0;
  for (; i < textRoom && sentence[i]; ++i) text[i] = static_cast<unsigned char>(sentence[i]);
  text[i] = 0;
}

}  // namespace

int gpsReceiveStep() {
  NmeaReceiver& r = nmeaReceiver;
  Reception& reception = r.reception;
  if (serialLink.running == 0) return 0;
  r.sentence[0] = 0;

  // Everything waiting, so a slow paint between two steps loses nothing.
  const DWORD room = DWORD(sizeof reception.lines.bytes - reception.lines.length);
  DWORD got = 0;
  const BOOL readOk = ReadFile(serialLink.port, r.readBuffer, room, &got, nullptr);
  const DWORD now = GetTickCount();
  if (!readOk) {
    // Unplugged or closed: the fix is gone with it.
    r.bytesRead = 0;
    r.lastSentenceText[0] = 0;
    gpsFix.hasFix = 0;
    reception.dataLost = 1;
    return 0;
  }
  r.bytesRead = got < room ? got : room;
  recordNmeaBytes(r.readBuffer, r.bytesRead);
  if (r.bytesRead > 0) {
    reception.dataTick = now;
    reception.dataLost = 0;
  } else if (now - reception.dataTick >= silenceTicks) {
    reception.dataLost = 1;
  }
  // Bytes dropped to make room were noise: they count as a failed sentence.
  if (!appendReceived(reception.lines, r.readBuffer, r.bytesRead)) r.checksumOk = 0;

  int result = 1;
  bool framed = false;
  while (takeSentence(reception.lines, r.sentence, sizeof r.sentence)) {
    if (!framed) r.lastSentenceText[0] = 0;
    framed = true;
    result = 1;
    if (!checksumPasses(r.sentence)) {
      r.checksumOk = 0;
      continue;
    }
    r.checksumOk = 1;
    showAsText(r.sentence);
    result = dispatchSentence(r.sentence);
  }
  if (gpsFix.hasFix && GetTickCount() - reception.fixTick >= fixHoldTicks) gpsFix.hasFix = 0;
  return result;
}
