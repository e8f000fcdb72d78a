// The autolog readers on arbitrary bytes; what one reads must write back and
// read again to the same number of points (in GPX, those on the globe).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "logs/autolog_format.h"

namespace {

AutologFileData data;
AutologFileData again;
AutologBuffer log;

void checkRoundTrip(bool gpx) {
  if (data.pointsRead == 0) return;
  log.count = data.pointsRead;
  memcpy(log.times, data.times, sizeof data.times);
  memcpy(log.longitudes, data.longitudes, sizeof data.longitudes);
  memcpy(log.latitudes, data.latitudes, sizeof data.latitudes);
  int32_t written = gpx ? gpxPointCount(log) : log.count;
  if (written == 0) return;  // the save refuses a GPX file with no point on the globe
  size_t capacity = gpx ? autologGpxCapacity(log.count) : autologTextCapacity(log.count);
  std::vector<char> text(capacity);
  size_t length =
      gpx ? formatAutologGpx(log, text.data(), capacity) : formatAutologText(log, text.data(), capacity);
  if (length == 0 || length >= capacity) abort();
  bool read = gpx ? parseAutologGpx(text.data(), again) : parseAutologText(text.data(), again);
  if (!read || again.count != written || again.pointsRead != written) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<char> text(bytes, bytes + size);
  text.push_back('\0');
  if (parseAutologText(text.data(), data)) {
    if (data.count < 0 || data.count > 5000 || data.pointsRead > data.count) abort();
    checkRoundTrip(false);
  }
  if (parseAutologGpx(text.data(), data)) {
    if (data.count < 1 || data.count > 5000 || data.pointsRead != data.count ||
        data.pointsInFile < data.count)
      abort();
    checkRoundTrip(true);
  }
  return 0;
}
