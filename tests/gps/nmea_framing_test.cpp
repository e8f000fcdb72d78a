// The line assembler and the checksum test on bytes in memory.
#include "gps/nmea_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every sentence the bytes frame, in order; "" for a start given up.
std::vector<std::string> frame(LineAssembler& lines, const std::string& bytes) {
  appendReceived(lines, bytes.data(), bytes.size());
  std::vector<std::string> out;
  char sentence[200];
  while (takeSentence(lines, sentence, sizeof sentence)) out.push_back(sentence);
  return out;
}

TEST(LineAssembler, KeepsThePartialSentenceAndDropsWhatCanNeverBeFramed) {
  LineAssembler lines;
  EXPECT_EQ(frame(lines, "*47\r\ntail\r\n$GPA,1"), std::vector<std::string>{});
  EXPECT_EQ(std::string(lines.bytes, lines.length), "$GPA,1");  // the tail before "$" is gone
  EXPECT_EQ(frame(lines, "*7B\r\n$GPB*00\r\n$GP"), (std::vector<std::string>{"$GPA,1*7B", "$GPB*00"}));
  EXPECT_EQ(std::string(lines.bytes, lines.length), "$GP");
}

TEST(LineAssembler, ASentenceEndsAtItsLineEndAndEveryDollarStartsAgain) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"$GPA*00\r\n", {"$GPA*00"}},
      {"$GPA*00\n$GPB*00\r", {"$GPA*00", "$GPB*00"}},
      {"\r\n\n$GPB*00\r\n", {"$GPB*00"}},
      {"$GPA,1\r\n", {"$GPA,1"}},                // no checksum: framed, and the test fails it
      {"$GPA,1$GPB*00\r\n", {"", "$GPB*00"}},    // broken off: one failed sentence
      {"$$$GPA,1$GPB*00\r\n", {"", "$GPB*00"}},  // however many starts came before
      {"$GPA" + std::string(250, 'x') + "\r\n$GPB*00\r\n", {"", "$GPB*00"}},  // longer than the room
  };
  for (const auto& [bytes, sentences] : cases) {
    LineAssembler lines;
    EXPECT_EQ(frame(lines, bytes), sentences) << bytes;
  }
}

TEST(LineAssembler, AStartWithNoEndWithinTheRoomIsGivenUp) {
  LineAssembler lines;
  const std::string runaway = "$GP" + std::string(300, 'x');
  EXPECT_EQ(frame(lines, runaway + "$GPB*00\r\n"), (std::vector<std::string>{"", "$GPB*00"}));
  // Just fitting: 199 characters and the terminator.
  const std::string longest = "$" + std::string(195, 'A') + "*00";
  EXPECT_EQ(frame(lines, longest + "\r\n"), std::vector<std::string>{longest});
}

TEST(LineAssembler, OverflowDropsTheOldestAndStartsAgainAtADollar) {
  LineAssembler lines;
  const std::string filler(sizeof lines.bytes - 10, '$');
  EXPECT_TRUE(appendReceived(lines, filler.data(), filler.size()));
  const std::string more = "x$GPB*00\r\n";  // 20 bytes over: the start at 1 comes first
  EXPECT_FALSE(appendReceived(lines, (more + more).data(), 20));
  EXPECT_LE(lines.length, sizeof lines.bytes);
  EXPECT_EQ(lines.bytes[0], '$');
  const std::string huge(3 * sizeof lines.bytes, 'z');
  EXPECT_FALSE(appendReceived(lines, huge.data(), huge.size()));
  EXPECT_EQ(lines.length, 0u);  // no "$" anywhere: nothing to keep
}

TEST(Checksum, UpperCaseHexOfTheXorBetweenDollarAndStar) {
  const std::pair<const char*, bool> cases[] = {
      {"$PSRF100,1,4800,8,1,0*0E", true},
      {"$PSRF100,1,4800,8,1,0*0e", false},
      {"$GPB*55", true},
      {"$*00", true},
      {"$GPB*0", false},
      {"$GPB", false},
      {"$", false},
      {"", false},
      {"*12*03", true},
      {"$GPB*55x", false},
  };
  for (const auto& [text, passes] : cases) EXPECT_EQ(checksumPasses(text), passes) << text;
}

TEST(SentenceType, KnownTalkersAnywhereInTheSentence) {
  EXPECT_TRUE(sentenceHasType("$GNGGA,1", "GGA"));
  EXPECT_TRUE(sentenceHasType("junk$BDGGA,1", "GGA"));
  EXPECT_FALSE(sentenceHasType("$GXGGA,1", "GGA"));
  EXPECT_FALSE(sentenceHasType("$GPRMC,1", "GGA"));
  EXPECT_TRUE(sentenceHasType("$GPRMC,1", "RMC"));
}

}  // namespace
