// The fix as the recorded track keeps it: the position at the precision the
// receiver sent, the height, satellites and dilution, and the UTC date from
// RMC or the system's clock.
#include "gps/gga_detail.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utc_time.h"
#include "gps_test_support.h"

namespace {

using gpstest::sentence;

// The clock the first test and most cases of the second use. SYSTEMTIME fields run year, month,
// day of week, day, hour, minute, second, millisecond, so this is 1 May 2024 at 12:00:00.000, and
// a GGA time of 123519 falls on that date.
constexpr SYSTEMTIME noon{2024, 5, 3, 1, 12, 0, 0, 0};

// Expected UTC in milliseconds: the days from daysFromCivil times millisecondsADay, plus the time
// of day. For 12:35:19 the day part adds (12*60+35)*60+19 = 45319 s, which is 45,319,000 ms. The
// int64_t(1000) keeps that product in 64 bits.
int64_t utc(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds = 0) {
  return daysFromCivil(year, month, day) * millisecondsADay +
         ((hours * 60 + minutes) * 60 + seconds) * int64_t(1000) + milliseconds;
}

// One GGA and what the detail reader should make of it; the fields after complete are checked only
// when it is true. An empty altitude or hdop means the field is left out, and satellites -1 means
// no usable count.
struct DetailCase {
  const char* what;
  std::string gga;
  bool complete;
  double latitude = 0, longitude = 0;
  int decimals = 0;
  const char *altitude = "", *hdop = "";
  int satellites = -1;
  int64_t time = 0;
};

TEST(GgaDetail, ReadsWhatThePointCarries) {
  const DetailCase cases[] = {
      {"four decimals of minutes",
       sentence("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"), true, 48.0 + 7.038 / 60,
       11.0 + 31.0 / 60, 6, "545.4", "0.9", 8, utc(2024, 5, 1, 12, 35, 19)},
      {"south and west, hundredths of a second",
       sentence("GPGGA,202640.25,4404.1306,S,12118.8515,W,2,10,0.98,-12.7,M,-19.6,M,0000,0000"), true,
       -(44.0 + 4.1306 / 60), -(121.0 + 18.8515 / 60), 6, "-12.7", "0.98", 10,
       utc(2024, 5, 1, 20, 26, 40, 250)},
      {"eight decimals, kept to ten of degrees",
       sentence("GNGGA,174134.10,3723.46587704,N,12202.26957864,W,4,12,0.6,18.893,M,-25.669,M,1.0,0000"),
       true, 37.0 + 23.46587704 / 60, -(122.0 + 2.26957864 / 60), 10, "18.893", "0.6", 12,
       utc(2024, 5, 1, 17, 41, 34, 100)},
      {"longitude 180, nothing but the position", sentence("GPGGA,000000,0000.000,N,18000.000,E,6,,,,,,,,"),
       true, 0.0, 180.0, 6, "", "", -1, utc(2024, 5, 1, 0, 0, 0)},
      {"height in feet and a count that is no number are left out",
       sentence("GPGGA,123519,4807.038,N,01131.000,E,1,x8,1.2,1788,F,,,,"), true, 48.0 + 7.038 / 60,
       11.0 + 31.0 / 60, 6, "", "1.2", -1, utc(2024, 5, 1, 12, 35, 19)},
      {"no fix", sentence("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"), false},
      {"empty position", sentence("GPGGA,123519,,,,,1,04,2.0,,M,,M,,"), false},
      {"no time", sentence("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"), false},
      {"sixty minutes", sentence("GPGGA,123519,4860.000,N,01131.000,E,1,08,0.9,545.4,M,,M,,"), false},
      {"past the pole", sentence("GPGGA,123519,9100.000,N,01131.000,E,1,08,0.9,545.4,M,,M,,"), false},
      {"a hemisphere that is none", sentence("GPGGA,123519,4807.038,n,01131.000,E,1,08,0.9,1,M,,M,,"), false},
      {"letters in the latitude", sentence("GPGGA,123519,48O7.038,N,01131.000,E,1,08,0.9,1,M,,M,,"), false},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.what);
    FixDetail detail;
    // readGgaDetail must advance serial by exactly one on every call, complete or not, so each
    // case starts at 41 and looks for 42.
    detail.serial = 41;
    // An empty ReceiverStatus holds no RMC date, so every date in this test comes from noon and
    // dateFromReceiver stays false.
    readGgaDetail(c.gga.c_str(), ReceiverStatus{}, noon, detail);
    EXPECT_EQ(detail.serial, 42u);
    EXPECT_EQ(detail.complete, c.complete);
    if (!c.complete) continue;
    EXPECT_NEAR(detail.latitude, c.latitude, 1e-12);
    EXPECT_NEAR(detail.longitude, c.longitude, 1e-12);
    // Four or three decimals of minutes give 6 decimals of degrees here, and eight give 10.
    EXPECT_EQ(detail.positionDecimals, c.decimals);
    EXPECT_STREQ(detail.altitude, c.altitude);
    EXPECT_STREQ(detail.hdop, c.hdop);
    EXPECT_EQ(detail.satellites, c.satellites);
    EXPECT_EQ(detail.utcMilliseconds, c.time);
    EXPECT_FALSE(detail.dateFromReceiver);
  }
}

// The date comes from the newest valid RMC, or else the system's clock; a
// fix whose time of day lies more than half a day from the date's own has
// crossed midnight.
TEST(GgaDetail, DatesTheFixFromRmcOrTheSystemClock) {
  // Each case feeds its RMC sentences, in order, into one status before the GGA is read, and also
  // sets the clock and the GGA's time field.
  struct Case {
    const char* what;
    std::vector<std::string> rmc;
    SYSTEMTIME now;
    const char* ggaTime;
    int64_t time;
    bool fromReceiver;
  } cases[] = {
      {"the system's date", {}, noon, "123519", utc(2024, 5, 1, 12, 35, 19), false},
      {"the system just before midnight, the fix just after",
       {},
       {2024, 12, 2, 31, 23, 59, 59, 900},
       "000000.50",
       utc(2025, 1, 1, 0, 0, 0, 500),
       false},
      {"the system just after midnight, the fix just before",
       {},
       {2024, 3, 5, 1, 0, 0, 2, 0},
       "235959",
       utc(2024, 2, 29, 23, 59, 59),
       false},
      {"the receiver's date over the system's",
       {sentence("GPRMC,123518,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")},
       noon,
       "123519",
       utc(1994, 3, 23, 12, 35, 19),
       true},
      {"the last RMC of the old year, the first GGA of the new",
       {sentence("GPRMC,235959,A,4807.038,N,01131.000,E,0.0,,311223,,")},
       noon,
       "000000",
       utc(2024, 1, 1, 0, 0, 0),
       true},
      {"a void RMC and an impossible date give no date",
       {sentence("GPRMC,123518,V,,,,,,,230394,,"),
        sentence("GPRMC,123518,A,4807.038,N,01131.000,E,0,0,310224,,")},
       noon,
       "123519",
       utc(2024, 5, 1, 12, 35, 19),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverStatus status;
    for (const std::string& rmc : c.rmc) readRmcStatus(rmc.c_str(), status);
    FixDetail detail;
    const std::string gga =
        sentence(std::string("GPGGA,") + c.ggaTime + ",4807.038,N,01131.000,E,1,08,0.9,5,M,,M,,");
    // A crossing traced: the clock at 2024-12-31 23:59:59.900 against a fix at 00:00:00.50 is
    // almost a day apart, so the fix is dated 1 January 2025. The clock at 2024-03-01 00:00:02
    // against 23:59:59 dates the fix back to 29 February.
    readGgaDetail(gga.c_str(), status, c.now, detail);
    // The GGA built here always carries a valid position and quality, so only its time field can
    // change the outcome; ASSERT stops the case if it is incomplete.
    ASSERT_TRUE(detail.complete);
    EXPECT_EQ(detail.utcMilliseconds, c.time);
    EXPECT_EQ(detail.dateFromReceiver, c.fromReceiver);
  }
}

// nmeaTimeOfDay takes exactly six digits hhmmss and an optional fraction. The hour must be below
// 24 and the minute below 60, and the second may reach 60. Only three fraction digits count
// (.12345 gives 123 ms), and a bare point is accepted. A trailing letter or an empty text is
// refused.
TEST(GgaDetail, TimeOfDayFields) {
  struct Case {
    const char* field;
    bool ok;
    int64_t milliseconds = 0;
  } cases[] = {
      {"123519", true, (12 * 3600 + 35 * 60 + 19) * 1000},
      {"000000.1", true, 100},
      {"235960.999", true, (23 * 3600 + 59 * 60 + 60) * 1000 + 999},  // a leap second
      {"123519.12345", true, (12 * 3600 + 35 * 60 + 19) * 1000 + 123},
      {"240000", false},
      {"126019", false},
      {"12351", false},
      {"123519.", true, (12 * 3600 + 35 * 60 + 19) * 1000},
      {"123519x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Starts at -1; the value is compared only when the call reports success.
    int64_t milliseconds = -1;
    EXPECT_EQ(nmeaTimeOfDay(c.field, milliseconds), c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(milliseconds, c.milliseconds) << c.field;
    }
  }
}

}  // namespace
