// Conversions between the program's UTF-16 and UTF-8.
#include "platform/utf8.h"

namespace {

// Expects a length already checked by utf8SequenceLength. 0x7F >> n keeps the lead byte's payload
// bits (0x1F, 0x0F, 0x07 for two, three, four bytes); C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
char32_t decodeUtf8(std::string_view s, size_t i, size_t n) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (n == 1) return byte(i);
  char32_t c = byte(i) & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  size_t n;
  char32_t minimum;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, not read past the end.
  if (i + n > s.size()) return 0;
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF and encoded
  // surrogates.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SequenceLength(text, i);
    // A malformed byte yields one U+FFFD and the scan moves on a single byte, so the next byte can
    // start a valid sequence.
    char32_t c = n ? decodeUtf8(text, i, n) : 0xFFFD;
    i += n ? n : 1;
    // Code points above the BMP split back into a surrogate pair, the inverse of the pairing in
    // utf16ToUtf8.
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}
