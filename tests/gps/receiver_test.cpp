// The receive step over a script port: framing and checksum of every sentence
// a step completes, partial sentences kept across reads, the steady fix and
// the word on a silent receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "gps/gps_status.h"
#include "gps/nmea_status.h"
#include "gps_test_support.h"

using namespace gpstest;

namespace {

const std::string gga = sentence("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
// A second GGA with a later time and slightly moved position, so its fix can be told apart from
// the first one's.
const std::string gga2 = sentence("GPGGA,123520,4807.0400,N,01131.0100,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string rmc = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
// Written out whole instead of built by sentence(), because its checksum has a leading zero; the
// "checksum below 0x10" case relies on that.
const std::string sirf = "$PSRF100,1,4800,8,1,0*0E";  // XOR 14: received as "0E"

// Lower-cases the last two characters in place, which are the hex checksum digits; for sirf, "0E"
// becomes "0e". Only a checksum holding a letter is changed, so the failing cases depend on rmc
// and sirf having one.
std::string lowerChecksum(std::string s) {
  std::transform(s.end() - 2, s.end(), s.end() - 2, [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Each test starts on a freshly started script port and releases it afterwards; tests that loop
// over cases call startOnScriptPort again so every case starts from clean receiver state.
class ReceiveStep : public ::testing::Test {
 protected:
  void SetUp() override { startOnScriptPort(); }
  void TearDown() override { releasePort(); }
};

// One block handed to a single step, with the checksum verdict, the shown text and the number of
// map positions it must leave behind.
struct FramingCase {
  const char* name;
  std::string block;
  int checksumOk;
  std::string text;  // lastSentenceText afterwards
  int fixes;         // positions handed to the map
};

TEST_F(ReceiveStep, FramesEveryCompleteSentenceOfABlock) {
  const FramingCase cases[] = {
      {"tail of an earlier sentence skipped", ",M,46.9,M,,*47\r\n" + gga + "\r\n", 1, gga, 1},
      {"both of two sentences, the newest shown", rmc + "\r\n" + gga + "\r\n", 1, gga, 1},
      {"a GGA before another sentence", gga + "\r\n" + rmc + "\r\n", 1, rmc, 1},
      {"the newest verdict, the newest passing text", gga + "\r\n" + lowerChecksum(rmc) + "\r\n", 0, gga, 1},
      {"checksum below 0x10", "xx\r\n" + sirf + "\r\n$GP", 1, sirf, 0},
      {"lower-case 0e fails", lowerChecksum(sirf) + "\r\n", 0, "", 0},
      {"lower-case letters fail", lowerChecksum(rmc) + "\r\n", 0, "", 0},
      {"no $: framed from 0, XOR from 1", "GPGGA,1,2*" + gga.substr(gga.size() - 2) + "\r\n", 0, "", 0},
      {"no $ but the XOR from 1 matches", "*12*03\r\n", 1, "*12*03", 0},
      {"first * decides", "$GP*1*AB\r\n", 0, "", 0},
      {"a start inside a sentence breaks it off (SiRF III capture)", "$GPGGA,030130" + gga + "\r\n", 1, gga,
       1},
      {"a CR alone ends a sentence", gga + "\r" + rmc, 1, gga, 1},
      {"an LF alone ends a sentence", gga + "\n" + rmc, 1, gga, 1},
      {"bytes after the checksum", gga + "x\r\n", 0, "", 0},
      {"NUL inside a sentence",
       std::string("$GPGGA,12\0"
                   "3519*4B\r\n",
                   19),
       0, "", 0},
      {"binary noise", std::string("\xff\x00\x80$*\x01\xfe\r\n\x7f", 11), 0, "", 0},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    startOnScriptPort();
    // The verdict is preset to the opposite of the expected one, so a step that never judges a
    // sentence fails the check below.
    nmeaReceiver.checksumOk = 1 - c.checksumOk;
    step(c.block);
    EXPECT_EQ(nmeaReceiver.checksumOk, c.checksumOk);
    EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), c.text);
    EXPECT_EQ(placedFixes().size(), size_t(c.fixes));
    // A fix is expected exactly when some GGA reached the map.
    EXPECT_EQ(gpsFix.hasFix, c.fixes > 0 ? 1 : 0);
  }
}

TEST_F(ReceiveStep, NothingCompleteLeavesTheVerdictAndTheTextAsTheyWere) {
  const std::pair<const char*, std::string> cases[] = {
      {"sentence without CR LF", gga},
      {"end before the start is not an end", "*AB\r\n" + gga},
      {"a lone start", "$"},
      {"line ends alone", "\r\n\n\r"},
      {"empty read", ""},
  };
  for (const auto& [name, block] : cases) {
    SCOPED_TRACE(name);
    startOnScriptPort();
    // The complete RMC sets the verdict to 1 and the text to rmc without giving a fix; the second
    // block completes nothing, so all three stay as they are.
    step(rmc + "\r\n");
    step(block);
    EXPECT_EQ(nmeaReceiver.checksumOk, 1);
    EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), rmc);
    EXPECT_EQ(gpsFix.hasFix, 0);
  }
}

TEST_F(ReceiveStep, APartialSentenceWaitsForTheRestAcrossReads) {
  const std::string whole = gga + "\r\n";
  // Cuts at 1, 8, 15 and so on, up to one byte before the end, so the sentence is split at many
  // different places.
  for (size_t cut = 1; cut < whole.size(); cut += 7) {
    SCOPED_TRACE(cut);
    startOnScriptPort();
    step(whole.substr(0, cut));
    step("");  // a pause: nothing arrives
    EXPECT_EQ(gpsFix.hasFix, 0);
    // The rest of the first sentence comes together with the start of the next, so the first is
    // completed while the unfinished tail of gga2 has to be kept.
    step(whole.substr(cut) + gga2.substr(0, 10));
    ASSERT_EQ(placedFixes().size(), 1u);
    // 48 + 7.038/60 = 48.11730; the tolerance covers float rounding.
    EXPECT_NEAR(placedFixes()[0].first, 48.117298, 5e-6);
    step(gga2.substr(10) + "\r\n");
    EXPECT_EQ(placedFixes().size(), 2u);
  }
}

// A talker without checksums, a binary packet or noise holding a "$": what
// came before the next "$" fails alone and the sentence after it counts.
TEST_F(ReceiveStep, AStartWithoutAValidEndNeverTakesTheNextSentenceAlong) {
  // A fixed seed makes the noise the same on every run. Dropping '$', CR and LF leaves the byte
  // planted at 3000 as the only start in it.
  std::mt19937 random(5);
  std::string noise;
  while (noise.size() < 4096) {
    const char c = char(random() & 0xff);
    if (c != '$' && c != '\r' && c != '\n') noise += c;
  }
  noise[3000] = '$';
  const std::pair<const char*, std::string> cases[] = {
      {"a sentence without a checksum", "$IIMWV,045.0,R,10.5,N,A\r\n"},
      {"the same without its line end", "$IIMWV,045.0,R,10.5,N,A"},
      {"a sentence cut short before its *", "$GPVTG,,T,,M,2C"},
      {"a binary packet holding 0x24", std::string("\xb5\x62\x01\x07\x5c\x00\x24\x11\x3c\x0a\xff", 11)},
      {"200 dollars", std::string(200, '$')},
      {"4 KB of noise with a dollar", noise},
  };
  for (const auto& [name, before] : cases) {
    SCOPED_TRACE(name);
    startOnScriptPort();
    step(before + gga + "\r\n");
    gpsReceiveStep();  // what one read had no room for
    ASSERT_EQ(placedFixes().size(), 1u);
    EXPECT_NEAR(placedFixes()[0].first, 48.117298, 5e-6);
    EXPECT_EQ(gpsFix.hasFix, 1);
    EXPECT_EQ(nmeaReceiver.checksumOk, 1);
    EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), gga);
  }
  // Alone, the broken start is a failed sentence.
  startOnScriptPort();
  // Preset to 1, so the 0 afterwards shows that the start broken off by the trailing '$' was
  // judged as a failed sentence.
  nmeaReceiver.checksumOk = 1;
  step("$GPVTG,,T,,M,2C$");
  EXPECT_EQ(nmeaReceiver.checksumOk, 0);
}

// One step takes all the port holds: a burst longer than a sentence or two
// reaches the map whole and in order, and what exceeds the assembler's room
// comes with the next step.
TEST_F(ReceiveStep, AStepTakesEverySentenceWaiting) {
  std::string burst;
  // Three rounds of GGA, RMC and GSA. The GGA minutes rise 7.030, 7.031, 7.032, so strictly rising
  // latitudes prove the fixes arrived in order.
  for (int second = 0; second < 3; ++second) {
    burst += sentence("GPGGA,12351" + std::to_string(second) + ",4807.03" + std::to_string(second) +
                      "0,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,") +
             "\r\n" + rmc + "\r\n" + sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n";
  }
  step(burst);
  ASSERT_EQ(placedFixes().size(), 3u);
  EXPECT_LT(placedFixes()[0].first, placedFixes()[1].first);
  EXPECT_LT(placedFixes()[1].first, placedFixes()[2].first);
  EXPECT_EQ(gpsFix.hasFix, 1);

  startOnScriptPort();
  std::string flood;
  int sent = 0;
  // The flood is at least twice the assembler's room. The first step must place more than a third
  // of the fixes but not all of them, and two further steps must deliver the remainder.
  while (flood.size() < 2 * sizeof nmeaReceiver.reception.lines.bytes) {
    flood += line("GPGGA,1200" + std::to_string(10 + sent % 50) +
                  ",4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    ++sent;
  }
  step(flood);
  const size_t first = placedFixes().size();
  EXPECT_GT(first, size_t(sent) / 3);
  EXPECT_LT(first, size_t(sent));
  gpsReceiveStep();
  gpsReceiveStep();
  EXPECT_EQ(placedFixes().size(), size_t(sent));
}

TEST_F(ReceiveStep, NoiseNeverFillsTheBufferAndTheNextSentenceIsFound) {
  std::mt19937 random(7);
  std::string noiseWithoutStart, noise;
  for (int i = 0; i < 4096; ++i) {
    const char c = char(random() & 0xff);
    noise += c;
    // The same bytes with every '$' replaced by '#', so the first case holds no sentence start
    // before the GGA.
    noiseWithoutStart += c == '$' ? '#' : c;
  }
  const std::pair<std::string, size_t> cases[] = {
      {noiseWithoutStart + gga + "\r\n", 1},
      // A start in the noise never takes the sentence after it along.
      {noise + gga + "\r\n" + gga2 + "\r\n", 2},
  };
  for (const auto& [block, atLeast] : cases) {
    startOnScriptPort();
    step(block);
    // One further step for every 200 bytes of the block after the first step; after each one, the
    // assembled length must stay within the buffer.
    for (size_t read = 200; read < block.size(); read += 200) {
      gpsReceiveStep();  // the rest of the block
      EXPECT_LE(nmeaReceiver.reception.lines.length, sizeof nmeaReceiver.reception.lines.bytes);
    }
    // Only a lower bound: the test does not depend on what random noise may or may not frame.
    EXPECT_GE(placedFixes().size(), atLeast);
    EXPECT_EQ(gpsFix.hasFix, 1);
  }
}

TEST_F(ReceiveStep, TheFixHoldsUntilAGgaWithoutOneSilenceOrAFailedRead) {
  struct Case {
    const char* name;
    std::string block;  // after a fix
    bool fail;
    // Backdates fixTick before the second block. The 2900 case keeps the fix and the 3000 case
    // drops it, so the fix holds for under 3 s without a fresh GGA fix.
    DWORD ticksSinceFix;
    int hasFix;
  };
  const Case cases[] = {
      {"another sentence", rmc + "\r\n", false, 0, 1},
      {"a GGA with a wrong checksum", lowerChecksum(gga) + "\r\n", false, 0, 1},
      {"a GGA cut short", line("GPGGA,123519,4807.0380,N"), false, 0, 0},
      {"nothing for 2.9 s", "", false, 2900, 1},
      {"quality 0", line("GPGGA,123519,4807.0380,N,01131.0000,E,0,08"), false, 0, 0},
      {"quality not a number", line("GPGGA,123519,4807.0380,N,01131.0000,E,x,08"), false, 0, 0},
      {"no GGA with a fix for 3 s", rmc + "\r\n", false, 3000, 0},
      {"a failed read", "", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOnScriptPort();
    step(gga + "\r\n");
    ASSERT_EQ(gpsFix.hasFix, 1);
    nmeaReceiver.reception.fixTick = GetTickCount() - c.ticksSinceFix;
    if (c.fail) {
      // The next read of the script port fails; the step then returns 0 and drops the fix.
      scriptPortQueueFail(scriptPort);
      EXPECT_EQ(gpsReceiveStep(), 0);
    } else {
      step(c.block);
    }
    EXPECT_EQ(gpsFix.hasFix, c.hasFix);
  }
}

TEST_F(ReceiveStep, AFailedReadIsQuietAndSaidInTheStatusStrip) {
  step(gga + "\r\n");
  EXPECT_EQ(currentGpsStatus().notice, "");
  scriptPortQueueFail(scriptPort);
  EXPECT_EQ(gpsReceiveStep(), 0);
  EXPECT_EQ(gpsFix.hasFix, 0);
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), "");
  EXPECT_EQ(currentGpsStatus().notice, "no data from COM7");
  // Even a partial sentence counts as data and clears the notice.
  step("$GP");  // data again, even before a whole sentence
  EXPECT_EQ(currentGpsStatus().notice, "");

  releasePort();  // no port at all: the strip says "no port" already
  EXPECT_EQ(gpsReceiveStep(), 0);
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  EXPECT_EQ(currentGpsStatus().notice, "");
}

TEST_F(ReceiveStep, FiveSecondsWithoutAByteAreSaidUntilDataComesBack) {
  step(gga + "\r\n");
  // Backdating the last byte by 4900 ms gives no notice, and by 5000 ms it gives one, so the
  // notice starts at exactly 5 s of silence.
  nmeaReceiver.reception.dataTick = GetTickCount() - 4900;
  step("");
  EXPECT_EQ(currentGpsStatus().notice, "");
  nmeaReceiver.reception.dataTick = GetTickCount() - 5000;
  step("");
  EXPECT_EQ(currentGpsStatus().notice, "no data from COM7");
  serialLink.running = 0;
  // Cleared without any step, so the notice is worked out from the running flag each time the
  // status is read.
  EXPECT_EQ(currentGpsStatus().notice, "");  // stopped: nothing is expected
  serialLink.running = 1;
  step(rmc.substr(0, 5));
  EXPECT_EQ(currentGpsStatus().notice, "");
}

TEST_F(ReceiveStep, NothingHappensWhileStopped) {
  serialLink.running = 0;
  scriptPortQueueRead(scriptPort, gga + "\r\n");
  EXPECT_EQ(gpsReceiveStep(), 0);
  // While stopped, the step returns 0, shows this text and leaves the queued block unread.
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), "no data available");
  serialLink.running = 1;
  gpsReceiveStep();  // the block is still there
  EXPECT_EQ(gpsFix.hasFix, 1);
}

TEST_F(ReceiveStep, LongSentencesAreCutInTheText) {
  const std::string longOne = sentence("GPTXT," + std::string(120, 'A'));
  step(longOne + "\r\n");
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  // The sentence is 120 characters and more, but the shown text keeps only the first 99
  // characters; the checksum is still checked over the whole sentence.
  EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText), longOne.substr(0, 99));
}

TEST_F(ReceiveStep, BytesAboveAsciiCountInTheChecksumAndShowAsLatin1) {
  const std::string body = "GPTXT,\xe9\xff";
  step(sentence(body) + "\r\n");
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
  // '$' sits at index 0 and "GPTXT," at 1 to 6, so the two high bytes land at 7 and 8. Latin-1
  // maps each byte to the code point of the same value.
  EXPECT_EQ(nmeaReceiver.lastSentenceText[7], u'\u00e9');
  EXPECT_EQ(nmeaReceiver.lastSentenceText[8], u'\u00ff');
}

}  // namespace

TEST_F(ReceiveStep, StatusSentencesReachTheStripThroughTheHandlerTable) {
  // -1 stands for "no fix yet" before any GGA has arrived.
  EXPECT_EQ(fixAgeMs(), -1) << "before the first fix";
  step(sentence("GNGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1") + "\r\n");
  step(sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") + "\r\n");
  step(sentence("GLGSV,1,1,02,65,20,111,30,66,40,222,35") + "\r\n");
  step(rmc + "\r\n");
  step(gga + "\r\n");
  const GpsStatus status = currentGpsStatus();
  // "3D" comes from the mode 3 of the GNGSA sentence.
  EXPECT_EQ(status.fixType, "3D");
  // The GSA lists five satellites, but the GGA reports 08 and came last, so its count is the one
  // shown.
  EXPECT_EQ(status.satellitesUsed, 8);
  // 13 is the 11 GPS satellites from GPGSV plus the 2 GLONASS satellites from GLGSV.
  EXPECT_EQ(status.satellitesInView, 13);
  EXPECT_NEAR(status.hdop, 0.9, 1e-6) << "the GGA came last";
  // The RMC speed of 22.4 knots times 1.852 gives 41.48 km/h.
  EXPECT_NEAR(status.speedKmh, 22.4 * 1.852, 1e-3);
  EXPECT_NEAR(status.course, 84.4, 1e-3);
  EXPECT_TRUE(status.hasPosition);

  // Backdating fixTick by 4200 ms shows the same age both directly and through the status.
  nmeaReceiver.reception.fixTick = GetTickCount() - 4200;
  EXPECT_EQ(fixAgeMs(), 4200);
  EXPECT_EQ(currentGpsStatus().fixAgeMs, 4200);
}
