// GGA sentences to fix, field texts, fix text and position: the reader works
// on a sentence and a record alone; the parser places what it reads.
#include "gps/gga_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "gps_test_support.h"

using namespace gpstest;

namespace {

// Reads "$BODY*HH" into a fresh record.
GgaOutcome read(const std::string& body, GpsFix& fix) {
  // The checksum is added here so each case states only the body; the reader gets a pointer into
  // this local copy, which lasts for the call alone.
  std::string text = sentence(body);
  return readGgaSentence(text.data(), fix);
}

// Formats the float widened to double as printf's %f does, with six decimals, to compare with the
// expected printed text.
std::string sixDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", double(value));
  return text;
}

struct PositionCase {
  const char* body;
  double latitude;
  double longitude;
};

// Degrees are dd plus mm.mmmm/60, negated for S and W: 4807.0380 N gives 48 + 7.038/60 = 48.1173.
// Each of the seven talker prefixes and the qualities 1, 2, 4 and 6 shown counts as a fix, and
// sentences cut right after the quality still give one. The tolerance is 5e-6 degrees.
TEST(GgaReader, ConvertsPositionsOfEveryTalkerHemisphereAndFractionWidth) {
  const PositionCase cases[] = {
      {"GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,", 48.117298, 11.516666},
      {"GPGGA,123519,4807.0380,S,01131.0000,W,1,08,0.9,545.4,M,46.9,M,,", -48.117298, -11.516666},
      // Any fraction width: 3 and 5 decimals give the same place as 4.
      {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 48.1173, 11.516666},
      {"GPGGA,123519,4807.03800,N,01131.00000,E,1,08,0.9,545.4,M,46.9,M,,", 48.1173, 11.516666},
      {"GPGGA,123519,4807.5,N,01131.5,E,1,08,0.9,545.4,M,46.9,M,,", 48.125, 11.525},
      {"GPGGA,123519,4807,N,01131,E,1,08,0.9,545.4,M,46.9,M,,", 48.116667, 11.516667},
      {"GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,-31.442,M,6.6,0133", 41.5749659,
       -93.7505719},
      {"GNGGA,123519,4807.0380,N,01131.0000,E,4", 48.117298, 11.516666},
      {"GLGGA,123519,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GAGGA,123519,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GBGGA,123519,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"BDGGA,123519,4807.0380,N,01131.0000,E,1", 48.117298, 11.516666},
      {"GQGGA,123519,4807.0380,N,01131.0000,E,6", 48.117298, 11.516666},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.body);
    GpsFix fix;
    // ASSERT, so a case that gives no fix stops before its position is compared.
    ASSERT_EQ(read(c.body, fix), GgaOutcome::Fix);
    ASSERT_EQ(fix.hasFix, 1);
    EXPECT_NEAR(fix.latitude, c.latitude, 5e-6);
    EXPECT_NEAR(fix.longitude, c.longitude, 5e-6);
  }
}

// With more than four decimals of minutes each value must equal exactly the float nearest the true
// long double value, so no trailing digit may be lost.
TEST(GgaReader, EveryDigitOfTheMinuteFractionCounts) {
  struct Case {
    const char* latitude;
    const char* longitude;
    long double trueLatitude, trueLongitude;
    const char* printedLongitude;  // as dump prints it
  };
  const Case cases[] = {
      {"4807.03801", "00833.99999", 48 + 7.03801L / 60, 8 + 33.99999L / 60, "8.566667"},
      {"4807.038012", "01131.000098", 48 + 7.038012L / 60, 11 + 31.000098L / 60, "11.516668"},
      {"4807.0380123", "01131.0000987", 48 + 7.0380123L / 60, 11 + 31.0000987L / 60, "11.516668"},
      {"4134.49795459", "09345.03431408", 41 + 34.49795459L / 60, 93 + 45.03431408L / 60, "93.750572"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longitude);
    GpsFix fix;
    // Only the position fields vary; time, hemispheres and quality stay valid, so the outcome must
    // be Fix.
    ASSERT_EQ(read(std::string("GPGGA,123519,") + c.latitude + ",N," + c.longitude + ",E,1", fix),
              GgaOutcome::Fix);
    // The float nearest the true value.
    EXPECT_EQ(fix.latitude, float(c.trueLatitude));
    EXPECT_EQ(fix.longitude, float(c.trueLongitude));
    // 8 + 33.99999/60 = 8.5666665 prints as 8.566667, and 11 + 31.000098/60 = 11.5166683 prints as
    // 11.516668, one step above what 31.0000 gives.
    EXPECT_EQ(sixDecimals(fix.longitude), c.printedLongitude);
  }
}

// Up to four decimals of minutes, the steps below reproduce the reader's result bit for bit, which
// pins down the order and precision of each addition.
TEST(GgaReader, FourDecimalsOrFewerKeepTheSinglePrecisionSteps) {
  // Latitude summed in double from single-precision pieces; longitude all in single.
  const char* const latitudes[] = {"4807.0380", "4807.038", "4807.5", "4807", "5959.9999"};
  const char* const longitudes[] = {"01131.0000", "01131.000", "17959.99", "00000.0001", "01131"};
  // Indexed by the count of fraction digits: n digits of minutes scale by 1/(60*10^n). Entry 0
  // only ever multiplies a zero fraction.
  const float scales[] = {1.0f / 60.0f, 1.0f / 600.0f, 1.0f / 6000.0f, 1.0f / 60000.0f, 1.0f / 600000.0f};
  // Counts the characters from at to the end, or 0 when the field stops sooner. The fraction
  // starts at 5 in ddmm.f and at 6 in dddmm.f, so 4807 gives 0 and 4807.5 gives 1.
  auto digits = [](const std::string& text, size_t at) {
    return at < text.size() ? int(text.size() - at) : 0;
  };
  for (size_t i = 0; i < 5; ++i) {
    const std::string lat = latitudes[i], lon = longitudes[i];
    SCOPED_TRACE(lat + " " + lon);
    GpsFix fix;
    ASSERT_EQ(read("GPGGA,123519," + lat + ",N," + lon + ",E,1", fix), GgaOutcome::Fix);
    const int latDigits = digits(lat, 5), lonDigits = digits(lon, 6);
    // For 4807.5: 5 * (1/600) = 0.008333 degrees, the half minute as a float.
    const float latFraction = float(latDigits ? std::stoi(lat.substr(5)) : 0) * scales[latDigits];
    // Latitude sums three pieces in double and rounds once to float: the float fraction, the float
    // minutes times the double 1/60, and the float degrees.
    const float expectedLat =
        float(double(latFraction) + double(float(std::stoi(lat.substr(2, 2)))) * (1.0 / 60.0) +
              double(float(std::stoi(lat.substr(0, 2)))));
    // Longitude stays in float throughout. The fraction is added first, then the minutes times
    // float 1/60, then the degrees, and another order can change the last bit.
    float expectedLon = float(lonDigits ? std::stoi(lon.substr(6)) : 0) * scales[lonDigits];
    expectedLon += float(std::stoi(lon.substr(3, 2))) * (1.0f / 60.0f);
    expectedLon += float(std::stoi(lon.substr(0, 3)));
    EXPECT_EQ(fix.latitude, expectedLat);
    EXPECT_EQ(fix.longitude, expectedLon);
  }
}

// fixText is UTF-16, and narrow copies each unit into a char, which is enough for this ASCII text.
TEST(GgaReader, BuildsTheFixText) {
  GpsFix fix;
  read("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,", fix);
  EXPECT_EQ(narrow(fix.fixText), "12h35m19s, 48deg07.0380min N, 011deg31.0000min E. ");
  read("GPGGA,083500,4807,S,01131,W,1", fix);
  // Fields without decimals still show the point, as in 07.min.
  EXPECT_EQ(narrow(fix.fixText), "08h35m00s, 48deg07.min S, 011deg31.min W. ");
  // The text keeps its pieces however many digits came.
  read("GPGGA,123519,4807.0380123,N,01131.0000987,E,1", fix);
  // From seven decimals, the text expected here keeps five for the latitude minutes and four for
  // the longitude's.
  EXPECT_EQ(narrow(fix.fixText), "12h35m19s, 48deg07.03801min N, 011deg31.0000min E. ");
}

// latitudeText and qualityText are what the failing sentence leaves in those raw fields. The fix
// text and position must stay those of the fix read before.
struct NoFixCase {
  const char* name;
  std::string body;
  GgaOutcome outcome;
  int hasFix;
  const char* latitudeText;
  const char* qualityText;
};

TEST(GgaReader, SentencesWithoutAFix) {
  // Quality 0, or a quality that is no number, gives NoFix, and a sentence ending before its
  // quality gives TooFewFields. "00000001" is stored as its first seven characters, which read as
  // 0.
  const NoFixCase cases[] = {
      {"quality 0", "GPGGA,123519,4807.0380,N,01131.0000,E,0,08", GgaOutcome::NoFix, 0, "4807.0380", "0"},
      {"quality not a number", "GPGGA,123519,4807.0380,N,01131.0000,E,x,08", GgaOutcome::NoFix, 0,
       "4807.0380", "x"},
      {"ends before quality", "GPGGA,123519,4807.0380,N,01131.0000,E", GgaOutcome::TooFewFields, 0,
       "4807.0380", ""},
      {"identifier only", "GPGGA", GgaOutcome::TooFewFields, 0, "", ""},
      {"quality cut to its field", "GPGGA,123519,4807.0380,N,01131.0000,E,00000001", GgaOutcome::NoFix, 0,
       "4807.0380", "0000000"},
  };
  for (const NoFixCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpsFix fix;
    // A known fix first, so the checks below can show that a sentence without one leaves fixText
    // and latitude as they were.
    ASSERT_EQ(read("GPGGA,000000,1111.1111,N,02222.2222,E,1", fix), GgaOutcome::Fix);
    const std::string fixBefore = narrow(fix.fixText);
    const float latitudeBefore = fix.latitude;
    EXPECT_EQ(read(c.body, fix), c.outcome);
    EXPECT_STREQ(fix.latitudeText, c.latitudeText);
    EXPECT_STREQ(fix.qualityText, c.qualityText);
    // hasFix drops to 0 in each of these outcomes, even though the earlier fix text remains.
    EXPECT_EQ(fix.hasFix, c.hasFix);
    EXPECT_EQ(narrow(fix.fixText), fixBefore);
    EXPECT_EQ(fix.latitude, latitudeBefore);
  }
}

// The tokenizer skips empty fields, so each later token moves into an earlier field. The quality 0
// lands in latitudeText, the count 00 in northSouth, and the token in quality's place still
// carries the *checksum.
TEST(GgaReader, EmptyFieldsShiftTheTokens) {
  GpsFix fix;
  EXPECT_EQ(read("GPGGA,123519,,,,,0,00,,,M,,M,,", fix), GgaOutcome::NoFix);
  EXPECT_STREQ(fix.timeText, "123519");
  EXPECT_STREQ(fix.latitudeText, "0");
  EXPECT_STREQ(fix.northSouth, "00");
  EXPECT_STREQ(fix.longitudeText, "M");
  EXPECT_STREQ(fix.eastWest, "M");
  EXPECT_EQ(std::string(fix.qualityText).substr(0, 1), "*");  // the checksum stays in the last token
}

// The raw fields hold at most 11 characters of time, 15 of latitude, 11 of longitude and 3 of a
// hemisphere. Longer tokens are cut, and the position still comes out near 48.1173.
TEST(GgaReader, LongTokensAreCutToTheirFields) {
  GpsFix fix;
  read("GPGGA,123519.123456789,4807.03800000000001,N,01131.000000000,E,1", fix);
  EXPECT_STREQ(fix.timeText, "123519.1234");
  EXPECT_STREQ(fix.latitudeText, "4807.0380000000");
  EXPECT_STREQ(fix.longitudeText, "01131.00000");
  EXPECT_EQ(fix.hasFix, 1);
  EXPECT_NEAR(fix.latitude, 48.1173, 2e-6);
  // Hemispheres spelt out are no hemisphere letters: cut, and no fix.
  EXPECT_EQ(read("GPGGA,123519,4807.0380,NORTH,01131.0000,EAST,1", fix), GgaOutcome::Malformed);
  EXPECT_STREQ(fix.northSouth, "NOR");
  EXPECT_STREQ(fix.eastWest, "EAS");
  EXPECT_EQ(fix.hasFix, 0);
}

// Each field a fix rests on, checked where NMEA puts it: the tokenizer would
// close up an empty one and read the next field in its place.
TEST(GgaReader, EveryFieldTheFixRestsOnIsCheckedByItsPosition) {
  // A valid value for each of the six fields a fix needs; each case swaps in one bad or borderline
  // text.
  const std::string good[] = {"123519", "4807.0380", "N", "01131.0000", "E", "1"};
  struct Case {
    int field;  // 0 time .. 5 quality
    const char* text;
    bool fix;
  };
  const Case cases[] = {
      {0, "", false},           {1, "", false},           {2, "", false},
      {3, "", false},           {4, "", false},           {5, "", false},
      {0, "1235", false},                                                          // too short for hhmmss
      {0, "246000", false},                                                        // no such hour
      {0, "12a519", false},     {0, "123519.", true},                              // a point without decimals
      {0, "235960.00", true},                                                      // a leap second
      {1, "4859.999", true},                                                       // minutes 59.999
      {1, "4860.000", false},                                                      // minutes 60
      {1, "4899.999", false},   {1, "4807", true},                                 // no decimals
      {1, "807.0380", false},                                                      // degrees cut short
      {1, "4807.03x0", false},  {1, "-4807.0380", false}, {1, "9000.0000", true},  // the pole
      {1, "9000.0001", false},                                                     // past it
      {2, "s", false},                                    // hemispheres are upper-case letters
      {2, "SS", false},         {3, "01159.9999", true},  // minutes 59.9999
      {3, "01160.0000", false},                           // minutes 60
      {3, "1131.0000", false},                            // degrees cut short
      {3, "18000.0000", true},                            // the antimeridian
      {3, "18100.0000", false}, {4, "w", false},          {4, "W ", false},
      {5, "2", true},  // differential
      {5, "1x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " \"" + c.text + "\"");
    // The sentence is rebuilt with the replaced field in its place, empty or not, followed by the
    // usual tail.
    std::string fields[6];
    std::copy(std::begin(good), std::end(good), fields);
    fields[c.field] = c.text;
    std::string body = "GPGGA";
    for (const std::string& field : fields) body += "," + field;
    body += ",08,0.9,545.4,M,46.9,M,,";
    GpsFix fix;
    // A prior fix, so a rejected field must leave fixText untouched while hasFix falls to 0.
    ASSERT_EQ(read("GPGGA,000000,1111.1111,N,02222.2222,E,1", fix), GgaOutcome::Fix);
    const std::string fixTextBefore = narrow(fix.fixText);
    // The outcome is not checked here, only its effect on hasFix and fixText.
    read(body, fix);
    EXPECT_EQ(fix.hasFix, c.fix ? 1 : 0);
    if (!c.fix) {
      EXPECT_EQ(narrow(fix.fixText), fixTextBefore);
    }
  }
  // The empty time of a real fault: no fix at 0 N 0 E.
  GpsFix fix;
  // On a fresh record an empty time gives Malformed and fixText "no fix", and no position at 0 N 0
  // E.
  EXPECT_EQ(read("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", fix), GgaOutcome::Malformed);
  EXPECT_EQ(fix.hasFix, 0);
  EXPECT_EQ(narrow(fix.fixText), "no fix");
}

// Each test gets fresh program state and a running link on the script port; TearDown closes the
// handle so none outlives the test.
class GgaParser : public ::testing::Test {
 protected:
  void SetUp() override { startOnScriptPort(); }
  void TearDown() override { releasePort(); }
};

TEST_F(GgaParser, OnlyGgaSentencesOfKnownTalkersAreParsedAndPlaced) {
  // One framed line goes through the receive step, and the single placed fix carries exactly the
  // latitude and longitude now in gpsFix.
  step(line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"));
  ASSERT_EQ(placedFixes().size(), 1u);
  EXPECT_EQ(placedFixes()[0].first, gpsFix.latitude);
  EXPECT_EQ(placedFixes()[0].second, gpsFix.longitude);
  // An unknown talker and an RMC are neither placed nor read into gpsFix, whose latitude text
  // stays that of the first line.
  step(line("GXGGA,123519,4000.0000,N,01000.0000,E,1,08"));
  step(line("GPRMC,123519,A,4000.000,N,01000.000,E,022.4,084.4,230394,003.1,W"));
  EXPECT_EQ(placedFixes().size(), 1u);
  EXPECT_STREQ(gpsFix.latitudeText, "4807.0380");
}

}  // namespace
