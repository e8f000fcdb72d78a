// The GPX reader on arbitrary bytes, fed in two blocks split where the input
// says, into the waypoint and route set: what it keeps must write back as
// GPX that reads again to the same set.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nav/nav_gpx.h"

namespace {

size_t points(const NavSet& set) {
  size_t n = set.waypoints.size();
  for (const Route& r : set.routes) n += r.points.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(bytes + 1);
  size_t length = size - 1, split = length ? bytes[0] % (length + 1) : 0;
  NavSet set;
  NavGpxSet sink(set);
  GpxReader reader(sink);
  bool read = reader.feed(text, split) && reader.feed(text + split, length - split) && reader.finish();
  if (!read || points(set) == 0) return 0;
  std::string again = formatNavGpx(set);
  NavSet reread;
  NavGpxSet rereadSink(reread);
  GpxReader rereader(rereadSink);
  if (!rereader.feed(again.data(), again.size()) || !rereader.finish()) abort();
  if (points(reread) != points(set) || reread.routes.size() != set.routes.size()) abort();
  return 0;
}
