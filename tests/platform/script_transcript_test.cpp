// Transcript quoting and the UTF-8/UTF-16 edge conversions.
#include <gtest/gtest.h>

#include "platform/script/transcript.h"

namespace {

// Wraps the text in double quotes, escapes quote and backslash, writes CR and LF as \r and \n, and
// writes other control bytes, DEL and each byte of an invalid sequence as uppercase \xHH; valid
// UTF-8 passes through unchanged.
TEST(Transcript, QuoteEscapesWhatWouldBreakALine) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"can't open file", R"("can't open file")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"$GPGGA*4F\r\n", R"("$GPGGA*4F\r\n")"},
      {std::string("a\0b\tc\x1b\x7f", 7), R"("a\x00b\x09c\x1B\x7F")"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97", "\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97\""},
      // Bytes that are not UTF-8 (a noisy port) stay visible and the line stays UTF-8.
      {"\xFF\xC3(\xE2\x82", R"("\xFF\xC3(\xE2\x82")"},
      {"\xC0\xAF\xED\xA0\x80", R"("\xC0\xAF\xED\xA0\x80")"},  // overlong and surrogate forms
  };
  for (const Case& c : cases) EXPECT_EQ(transcriptQuote(c.in), c.out);
}

TEST(Transcript, Utf16AndUtf8RoundTripAndRepairs) {
  std::u16string text = u"Caf\u00e9 \u20ac \U0001F697 ok";
  EXPECT_EQ(utf16ToUtf8(text), "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97 ok");
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
  // An unpaired surrogate, high or low, becomes U+FFFD (EF BF BD) in UTF-8.
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  // In UTF-8 input each bad or truncated byte gets its own U+FFFD: two stray bytes give two.
  EXPECT_EQ(utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16(""), u"");
}

}  // namespace
