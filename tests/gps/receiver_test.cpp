// Framing and checksum of the receive step, fed through a script port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "gps_test_support.h"

using namespace gpstest;

namespace {

const std::string gga = sentence("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string rmc = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string sirf = "$PSRF100,1,4800,8,1,0*0E";  // XOR 14: received as "0E"

std::string lowerChecksum(std::string s) {
  std::transform(s.end() - 2, s.end(), s.end() - 2, [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

class ReceiveStep : public ::testing::Test {
 protected:
  void SetUp() override { startOnScriptPort(); }
  void TearDown() override { releasePort(); }
};

struct FramingCase {
  const char* name;
  std::string block;
  int checksumOk;
  std::string text;  // lastSentenceText afterwards
  int hasFix;
};

TEST_F(ReceiveStep, FramesTheFirstCompleteSentenceOfABlock) {
  const FramingCase cases[] = {
      {"tail of an earlier sentence skipped", ",M,46.9,M,,*47\r\n" + gga + "\r\n", 1, gga, 1},
      {"only the first of two sentences", rmc + "\r\n" + gga + "\r\n", 1, rmc, 0},
      {"checksum below 0x10", "xx\r\n" + sirf + "\r\n$GP", 1, sirf, 0},
      {"lower-case 0e fails", lowerChecksum(sirf) + "\r\n", 0, "", 0},
      {"lower-case letters fail", lowerChecksum(rmc) + "\r\n", 0, "", 0},
      {"no $: framed from 0, XOR from 1", "GPGGA,1,2*" + gga.substr(gga.size() - 2) + "\r\n", 0, "", 0},
      {"no $ but the XOR from 1 matches", "*12*03\r\n", 1, "*12*03", 0},
      {"sentence without CR LF", gga, 0, "", 0},
      {"CR without LF", gga + "\r" + rmc, 0, "", 0},
      {"end before the start is not an end", "*AB\r\n" + gga, 0, "", 0},
      {"first * decides", "$GP*1*AB\r\n", 0, "", 0},
      {"empty block", "", 0, "", 0},
      {"NUL inside a sentence",
       std::string("$GPGGA,12\0"
                   "3519*4B\r\n",
                   19),
       0, "", 0},
      {"200 dollars", std::string(200, '$'), 0, "", 0},
      {"binary noise", std::string("\xff\x00\x80$*\x01\xfe\r\n\x7f", 11), 0, "", 0},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    nmeaReceiver.checksumOk = 1 - c.checksumOk;
    step(c.block);
    EXPECT_EQ(nmeaReceiver.checksumOk, c.checksumOk);
    EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), c.text);
    EXPECT_EQ(gpsFix.hasFix, c.hasFix);
  }
}

TEST_F(ReceiveStep, DollarInTheLastByteOfAFullBlockEndsTheStep) {
  step(gga + "\r\n");
  ASSERT_EQ(nmeaReceiver.checksumOk, 1);
  // The end of an earlier sentence in the block does not count.
  std::string block = ",M,,*47\r\n" + std::string(190, 'x') + "$";
  ASSERT_EQ(block.size(), 200u);
  EXPECT_EQ(step(block), 1);
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), "");
  EXPECT_EQ(gpsFix.hasFix, 0);
}

TEST_F(ReceiveStep, OnlyTheBytesOfTheLatestReadAreFramed) {
  step(gga + "\r\n");
  ASSERT_EQ(gpsFix.hasFix, 1);
  // The same bytes still sit in the buffer past the short read.
  step(gga.substr(0, 20));
  EXPECT_EQ(nmeaReceiver.bytesRead, 20u);
  EXPECT_EQ(nmeaReceiver.checksumOk, 0);
  EXPECT_EQ(gpsFix.hasFix, 0);
}

TEST_F(ReceiveStep, AFailedReadIsQuiet) {
  step(gga + "\r\n");
  scriptPortQueueFail(scriptPort);
  EXPECT_EQ(gpsReceiveStep(), 0);
  EXPECT_EQ(gpsFix.hasFix, 0);
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), "");

  releasePort();  // no port at all
  EXPECT_EQ(gpsReceiveStep(), 0);
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
}

TEST_F(ReceiveStep, NothingHappensWhileStopped) {
  serialLink.running = 0;
  scriptPortQueueRead(scriptPort, gga + "\r\n");
  EXPECT_EQ(gpsReceiveStep(), 0);
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), "no data available");
  serialLink.running = 1;
  gpsReceiveStep();  // the block is still there
  EXPECT_EQ(gpsFix.hasFix, 1);
}

TEST_F(ReceiveStep, LongSentencesAreCutInTheText) {
  const std::string longOne = sentence("GPTXT," + std::string(120, 'A'));
  step(longOne + "\r\n");
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), longOne.substr(0, 99));
}

TEST_F(ReceiveStep, BytesAboveAsciiCountInTheChecksumAndShowAsLatin1) {
  const std::string body = "GPTXT,\xe9\xff";
  step(sentence(body) + "\r\n");
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(nmeaReceiver.lastSentenceText[7], u'\u00e9');
  EXPECT_EQ(nmeaReceiver.lastSentenceText[8], u'\u00ff');
}

}  // namespace
