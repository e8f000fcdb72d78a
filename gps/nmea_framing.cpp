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
  // The line end of the sentence before (LF after CR, or blank lines) is no sentence.
  size_t blank = 0;
  while (blank < lines.length && (lines.bytes[blank] == CR || lines.bytes[blank] == LF)) ++blank;
  dropFront(lines, blank);
  const size_t n = lines.length;
  const char* b = lines.bytes;
  size_t s = firstStart(lines, 0);
  const bool haveStart = s < n;
  if (!haveStart) s = 0;
  // Every "$" starts again: a talker without checksums, a binary packet or
  // noise holding a "$" must not take the next sentence with it. Whatever came
  // before the last start is one failed sentence.
  bool broken = false;
  for (size_t e = s + 1; e < n; ++e) {
    if (b[e] == '$') {
      broken = true;
      s = e;
      continue;
    }
    if (b[e] != CR && b[e] != LF) continue;
    if (broken) {
      dropFront(lines, s);
      return true;
    }
    // A line longer than the room is no NMEA sentence: it fails whole.
    if (e - s < room) {
      std::memcpy(sentence, b + s, e - s);
      sentence[e - s] = 0;
    }
    dropFront(lines, e + 1);
    return true;
  }
  if (broken) {
    dropFront(lines, s);
    return true;
  }
  if (n - s >= room) {
    // No end can come within the room any more: give this start up.
    dropFront(lines, n);
    return true;
  }
  dropFront(lines, s);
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
  // The two digits end the sentence: bytes after them mean it is garbled.
  if (!star || star[1] == 0 || star[2] == 0 || star[3] != 0) return false;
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
