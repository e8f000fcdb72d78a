// GGA sentences to fix, field texts, fix text and position.
#include <gtest/gtest.h>

#include <cmath>

#include "gps_test_support.h"

using namespace gpstest;

namespace {

class GgaParser : public ::testing::Test {
 protected:
  void SetUp() override { startOnScriptPort(); }
  void TearDown() override { releasePort(); }
};

struct PositionCase {
  const char* body;
  double latitude;
  double longitude;
};

TEST_F(GgaParser, ConvertsPositionsOfEveryTalkerHemisphereAndFractionWidth) {
  const PositionCase cases[] = {
      {"GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,", 48.117298, 11.516666},
      {"GPGGA,123519,4807.0380,S,01131.0000,W,1,08,0.9,545.4,M,46.9,M,,", -48.117298, -11.516666},
      {"GPGGA,123519,4807.0380,s,01131.0000,w,1,08,0.9,545.4,M,46.9,M,,", 48.117298, 11.516666},
      {"GPGGA,123519,4807.0380,SS,01131.0000,W ,1,08,0.9,545.4,M,46.9,M,,", 48.117298, 11.516666},
      // Any fraction width: 3 and 5 decimals give the same place as 4.
      {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 48.1173, 11.516666},
      {"GPGGA,123519,4807.03800,N,01131.00000,E,1,08,0.9,545.4,M,46.9,M,,", 48.1173, 11.516666},
      {"GPGGA,123519,4807.5,N,01131.5,E,1,08,0.9,545.4,M,46.9,M,,", 48.125, 11.525},
      {"GPGGA,123519,4807,N,01131,E,1,08,0.9,545.4,M,46.9,M,,", 48.116667, 11.516667},
      // Beyond the pieces the digits are not read.
      {"GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,-31.442,M,6.6,0133", 41.5749659,
       -93.7505719},
      {"GNGGA,1,4807.0380,N,01131.0000,E,4", 48.117298, 11.516666},
      {"GLGGA,1,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GAGGA,1,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GBGGA,1,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"BDGGA,1,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GQGGA,1,4807.0380,N,01131.0000,E,6", 48.117298, 11.516666},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.body);
    step(line(c.body));
    ASSERT_EQ(gpsFix.hasFix, 1);
    EXPECT_NEAR(gpsFix.latitude, c.latitude, 5e-6);
    EXPECT_NEAR(gpsFix.longitude, c.longitude, 5e-6);
  }
}

TEST_F(GgaParser, FourDecimalsKeepTheSinglePrecisionSteps) {
  step(line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"));
  // Latitude summed in double from single-precision pieces; longitude all in single.
  const float latFraction = 380.0f * (1.0f / 600000.0f);
  const float expectedLat = float(double(latFraction) + double(7.0f) * (1.0 / 60.0) + double(48.0f));
  float expectedLon = 0.0f * (1.0f / 600000.0f);
  expectedLon += 31.0f * (1.0f / 60.0f);
  expectedLon += 11.0f;
  EXPECT_EQ(gpsFix.latitude, expectedLat);
  EXPECT_EQ(gpsFix.longitude, expectedLon);
}

TEST_F(GgaParser, BuildsTheFixText) {
  step(line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"));
  EXPECT_EQ(narrow(gpsFix.fixText), "12h35m19s, 48deg07.0380min N, 011deg31.0000min E. ");
  step(line("GPGGA,0835,4807.038,S,1131.5,W,1"));
  EXPECT_EQ(narrow(gpsFix.fixText), "08h35ms, 48deg07.038min S, 113deg1..min W. ");
}

struct NoFixCase {
  const char* name;
  std::string block;
  int result;
  const char* latitudeText;
  const char* qualityText;
};

TEST_F(GgaParser, SentencesWithoutAFix) {
  const NoFixCase cases[] = {
      {"quality 0", line("GPGGA,123519,4807.0380,N,01131.0000,E,0,08"), 1, "4807.0380", "0"},
      {"quality not a number", line("GPGGA,123519,4807.0380,N,01131.0000,E,x,08"), 1, "4807.0380", "x"},
      {"ends before quality", line("GPGGA,123519,4807.0380,N,01131.0000,E"), 0, "4807.0380", ""},
      {"identifier only", line("GPGGA"), 0, "", ""},
      {"quality cut to its field", line("GPGGA,1,4807.0380,N,01131.0000,E,00000001"), 1, "4807.0380",
       "0000000"},
      {"other talker-like names", line("GXGGA,123519,4807.0380,N,01131.0000,E,1,08"), 1, "", ""},
  };
  for (const NoFixCase& c : cases) {
    SCOPED_TRACE(c.name);
    step(line("GPGGA,000000,1111.1111,N,02222.2222,E,1"));
    ASSERT_EQ(gpsFix.hasFix, 1);
    const std::string fixBefore = narrow(gpsFix.fixText);
    if (std::string(c.name) == "other talker-like names") {
      // Not parsed at all: the fields keep the last GGA.
      EXPECT_EQ(step(c.block), 1);
      EXPECT_STREQ(gpsFix.latitudeText, "1111.1111");
    } else {
      EXPECT_EQ(step(c.block), c.result);
      EXPECT_STREQ(gpsFix.latitudeText, c.latitudeText);
      EXPECT_STREQ(gpsFix.qualityText, c.qualityText);
    }
    EXPECT_EQ(gpsFix.hasFix, 0);
    EXPECT_EQ(narrow(gpsFix.fixText), fixBefore);
  }
}

TEST_F(GgaParser, EmptyFieldsShiftTheTokens) {
  step(line("GPGGA,123519,,,,,0,00,,,M,,M,,"));
  EXPECT_STREQ(gpsFix.timeText, "123519");
  EXPECT_STREQ(gpsFix.latitudeText, "0");
  EXPECT_STREQ(gpsFix.northSouth, "00");
  EXPECT_STREQ(gpsFix.longitudeText, "M");
  EXPECT_STREQ(gpsFix.eastWest, "M");
  EXPECT_EQ(std::string(gpsFix.qualityText).substr(0, 1), "*");  // the checksum stays in the last token
}

TEST_F(GgaParser, LongTokensAreCutToTheirFields) {
  step(line("GPGGA,123519.123456789,4807.03800000000001,NORTH,01131.000000000,EAST,1"));
  EXPECT_STREQ(gpsFix.timeText, "123519.1234");
  EXPECT_STREQ(gpsFix.latitudeText, "4807.0380000000");
  EXPECT_STREQ(gpsFix.northSouth, "NOR");
  EXPECT_STREQ(gpsFix.longitudeText, "01131.00000");
  EXPECT_STREQ(gpsFix.eastWest, "EAS");
  EXPECT_EQ(gpsFix.hasFix, 1);
  EXPECT_NEAR(gpsFix.latitude, 48.1173, 2e-6);
}

}  // namespace
