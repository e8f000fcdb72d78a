// NMEA framing: pure functions over bytes and sentences.
#include "gps/nmea_framing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char CR = 13, LF = 10;

void dropFront(LineAssembler& lines, size_t count) {
  count = std::min(count, lines.length);
  std::memmove(lines.bytes, lines.bytes + count, lines.length - count);
  lines.length -= count;
}

size_t firstStart(const LineAssembler& lines, size_t from) {
  const void* at = from < lines.length ? std::memchr(lines.bytes + from, '$', lines.length - from) : nullptr;
  return at ? size_t(static_cast<const char*>(at) - lines.bytes) : lines.length;
}

}  // namespace

bool appendReceived(LineAssembler& lines, const char* data, size_t count) {
  constexpr size_t capacity = sizeof(lines.bytes);
  if (lines.length + count <= capacity) {
    std::memcpy(lines.bytes + lines.length, data, count);
    lines.length += count;
    return true;
  }
  if (count >= capacity) {
    lines.length = 0;
    data += count - capacity;
    count = capacity;
  } else {
    dropFront(lines, lines.length + count - capacity);
  }
  std::memcpy(lines.bytes + lines.length, data, count);
  lines.length += count;
  // The first bytes left are the middle of something: start again at a "$".
  dropFront(lines, firstStart(lines, 1));
  return false;
}

bool takeSentence(LineAssembler& lines, char* sentence, size_t room) {
  sentence[0] = 0;
  if (room < 2) return false;
  const size_t n = lines.length;
  const char* b = lines.bytes;
  size_t s = firstStart(lines, 0);
  const bool haveStart = s < n;
  if (!haveStart) s = 0;
  // The sentence runs from s to e, without CR LF, and must fit the room.
  const size_t lastEnd = std::min(s + room - 1, n < 2 ? 0 : n - 2);
  for (size_t e = std::max<size_t>(s, 3); e <= lastEnd && e + 1 < n; ++e) {
    if (b[e] == CR && b[e + 1] == LF && b[e - 3] == '*') {
      std::memcpy(sentence, b + s, e - s);
      sentence[e - s] = 0;
      dropFront(lines, e + 2);
      return true;
    }
  }
  if (n >= s + room + 1) {
    // No end can come within the room any more: give this start up.
    dropFront(lines, haveStart ? s + 1 : n);
    return true;
  }
  if (haveStart) dropFront(lines, s);
  return false;
}

namespace {

// The XOR of the bytes from `first` up to `end` as two upper-case hex digits.
void checksumDigits(const char* first, const char* end, char (&digits)[3]) {
  unsigned value = 0;
  for (const char* p = first; p < end; ++p) value ^= static_cast<unsigned char>(*p);
  std::snprintf(digits, sizeof digits, "%02X", value);
}

}  // namespace

bool checksumPasses(const char* sentence) {
  if (std::strlen(sentence) < 2) return false;
  const char* star = std::strchr(sentence + 1, '*');
  if (!star || star[1] == 0 || star[2] == 0) return false;
  char expected[3];
  checksumDigits(sentence + 1, star, expected);
  return star[1] == expected[0] && star[2] == expected[1];
}

std::string withNmeaChecksum(std::string_view body) {
  char digits[3];
  checksumDigits(body.data(), body.data() + body.size(), digits);
  return "$" + std::string(body) + "*" + digits;
}

bool sentenceHasType(const char* sentence, const char* type) {
  // Receivers tracking several satellite systems send under other talkers.
  static const char* const talkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ"};
  char identifier[8];
  for (const char* talker : talkers) {
    std::snprintf(identifier, sizeof identifier, "$%s%.3s", talker, type);
    if (std::strstr(sentence, identifier)) return true;
  }
  return false;
}
