// Fix type, satellites, dilution, speed and course from real receivers' sentences.
#include "gps/nmea_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected values after one second of sentences. -1 is what a fresh record keeps when no sentence
// reported the field, and the speed is the RMC knots times 1.852 for km/h.
struct StatusCase {
  const char* receiver;
  std::vector<const char*> sentences;
  const char* fixType;
  int used;
  int inView;
  float hdop;
  float speedKmh;
  float course;
};

// Each group is from one second of a receiver capture.
const StatusCase statusCases[] = {
    {"garmin",
     {"$GPGGA,165007.000,4143.6058,N,08338.0778,W,1,06,1.5,204.3,M,-33.7,M,,0000*67",
      "$GPGSA,A,3,31,16,29,23,20,32,,,,,,,2.8,1.5,2.4*36",
      "$GPRMC,165007.000,A,4143.6058,N,08338.0778,W,0.55,36.58,180710,,,A*4F",
      "$GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22*7F"},
     "3D",
     6,
     10,
     1.5f,
     0.55f * 1.852f,
     36.58f},
    {"mtk3339 with differential corrections",
     {"$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C",
      "$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05",
      "$GPRMC,202640.000,A,4404.1306,N,12118.8515,W,0.03,225.97,130415,,,D*73"},
     "DGPS",
     10,
     -1,
     0.98f,
     0.03f * 1.852f,
     225.97f},
    {"quectel, 2D, NMEA 4.1 system ids",
     {"$GPRMC,022021.00,A,3644.759368,S,17444.072860,E,0.0,301.9,071020,18.3,E,A,V*6E",
      "$GPGSA,A,2,06,07,11,19,22,28,30,,,,,,1.4,1.1,0.8,1*23",
      "$GPGSV,4,1,13,03,03,074,37,06,15,348,38,07,18,022,52,11,13,133,35,1*6E"},
     "2D",
     -1,
     13,
     1.1f,
     0.0f,
     301.9f},
    {"u-blox, GPS and GLONASS in view, no course standing still",
     {"$GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V*07",
      "$GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*03",
      "$GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60",
      "$GLGSV,3,1,10,65,53,144,,66,58,305,32,67,06,313,,72,09,137,,1*7A",
      "$GPGSV,3,2,12,16,11,248,10,20,52,273,34,21,79,231,30,24,07,045,,1*64"},
     "3D",
     -1,
     22,
     0.64f,
     0.025f * 1.852f,
     -1.0f},
    {"garmin losing its fix: a void RMC",
     {"$GPRMC,165019.000,V,,,,,,,180710,,,N*48", "$GPGSA,A,1,,,,,,,,,,,,,,,*1E",
      "$GPGGA,165019.000,,,,,0,00,,,M,0.0,M,,0000*5C"},
     "",
     0,
     -1,
     -1.0f,
     -1.0f,
     -1.0f},
};

// Picks the reader by the three letters after "$" and the two-letter talker, so $GNRMC goes to
// readRmcStatus; any other type returns false.
bool readAny(const std::string& sentence, ReceiverStatus& status) {
  const std::string type = sentence.substr(3, 3);
  if (type == "GGA") return readGgaStatus(sentence.c_str(), status);
  if (type == "RMC") return readRmcStatus(sentence.c_str(), status);
  if (type == "GSA") return readGsaStatus(sentence.c_str(), status);
  if (type == "GSV") return readGsvStatus(sentence.c_str(), status);
  return false;
}

}  // namespace

// Satellites in view come from the total field of each GSV set, summed across systems (u-blox: 12
// GPS + 10 GLONASS = 22), and used comes from the GGA count. hdop comes from GGA or the middle of
// GSA's three dilutions (quectel: 1.1), and an empty RMC course gives -1.
TEST(ReceiverStatus, RealSentencesFillTheStatusFields) {
  for (const StatusCase& c : statusCases) {
    SCOPED_TRACE(c.receiver);
    ReceiverStatus status;
    for (const char* sentence : c.sentences) EXPECT_TRUE(readAny(sentence, status)) << sentence;
    EXPECT_STREQ(fixTypeText(status), c.fixType);
    EXPECT_EQ(status.satellitesUsed, c.used);
    EXPECT_EQ(status.satellitesInView, c.inView);
    EXPECT_FLOAT_EQ(status.hdop, c.hdop);
    EXPECT_NEAR(status.speedKmh, c.speedKmh, 1e-4);
    EXPECT_FLOAT_EQ(status.course, c.course);
  }
}

// GPS 12, GLONASS 7, then GPS 9: the second GPS set replaces only the GPS count, so 9 + 7 = 16.
TEST(ReceiverStatus, ANewGsvOfOneSystemReplacesOnlyItsOwnCount) {
  ReceiverStatus status;
  ASSERT_TRUE(readGsvStatus("$GPGSV,3,1,12,05,06,110,19*60", status));
  ASSERT_TRUE(readGsvStatus("$GLGSV,2,1,07,66,28,286,30*7F", status));
  ASSERT_TRUE(readGsvStatus("$GPGSV,3,1,09,05,06,110,19*60", status));
  EXPECT_EQ(status.satellitesInView, 16);
}

// Dual-band receivers (NMEA 4.10 and later) send a GSV set per signal, mostly
// of the same satellites: each satellite counts once however many signals and
// talkers list it.
TEST(ReceiverStatus, EachSatelliteInViewCountsOnceOverSignalsAndTalkers) {
  struct Case {
    const char* name;
    std::vector<const char*> sentences;
    int inView;
  };
  // The F9P lists 12 GPS, 10 GLONASS, 9 Galileo and 10 BeiDou satellites, each on two signals, 41
  // in all. In the small cases the field after the satellites is the signal id: {1,2} on signal 1
  // and {2,3} on signal 7 give 3. A set whose first sentence announces 10 counts 10 before its
  // other sentences arrive.
  const Case cases[] = {
      {"u-blox ZED-F9P, two signals a system (ublox-f9p-gngga-5dp-south.nmea)",
       {"$GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60",
        "$GPGSV,3,2,12,16,11,248,10,20,52,273,34,21,79,231,30,24,07,045,,1*64",
        "$GPGSV,3,3,12,26,04,276,,27,15,218,31,29,24,004,13,30,00,159,,1*69",
        "$GPGSV,3,1,12,05,06,110,,10,24,284,,13,37,124,,15,63,083,,6*63",
        "$GPGSV,3,2,12,16,11,248,,20,52,273,,21,79,231,,24,07,045,,6*66",
        "$GPGSV,3,3,12,26,04,276,,27,15,218,29,29,24,004,,30,00,159,,6*65",
        "$GLGSV,3,1,10,65,53,144,,66,58,305,32,67,06,313,,72,09,137,,1*7A",
        "$GLGSV,3,2,10,73,06,174,,74,05,132,,81,64,223,35,82,13,214,33,1*7F",
        "$GLGSV,3,3,10,87,14,030,17,88,62,024,,1*74",
        "$GLGSV,3,1,10,65,53,144,,66,58,305,32,67,06,313,,72,09,137,,3*78",
        "$GLGSV,3,2,10,73,06,174,,74,05,132,,81,64,223,35,82,13,214,34,3*7A",
        "$GLGSV,3,3,10,87,14,030,,88,62,024,,3*70",
        "$GAGSV,3,1,09,02,00,179,,04,09,322,,07,11,134,11,11,09,227,,7*74",
        "$GAGSV,3,2,09,12,61,237,31,18,50,265,32,19,63,342,,26,11,044,,7*7B",
        "$GAGSV,3,3,09,33,62,034,08,7*41",
        "$GAGSV,3,1,09,02,00,179,,04,09,322,,07,11,134,,11,09,227,,2*71",
        "$GAGSV,3,2,09,12,61,237,35,18,50,265,31,19,63,342,,26,11,044,,2*79",
        "$GAGSV,3,3,09,33,62,034,,2*4C",
        "$GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,27,1*7D",
        "$GBGSV,3,2,10,10,00,282,,12,66,330,23,13,23,233,17,19,28,123,16,1*7F",
        "$GBGSV,3,3,10,21,41,301,35,22,82,135,17,1*7E",
        "$GBGSV,3,1,10,01,29,321,,03,12,292,,04,37,345,,08,49,229,,*49",
        "$GBGSV,3,2,10,10,00,282,,12,66,330,,13,23,233,,19,28,123,,*4E",
        "$GBGSV,3,3,10,21,41,301,,22,82,135,,*4F"},
       41},
      {"the second signal tracks fewer",
       {"$GPGSV,2,1,06,01,,,,02,,,,03,,,,04,,,,1", "$GPGSV,2,2,06,05,,,,06,,,,1",
        "$GPGSV,1,1,02,01,,,,04,,,,7"},
       6},
      {"a satellite on the second signal alone",
       {"$GPGSV,1,1,02,01,,,,02,,,,1", "$GPGSV,1,1,02,02,,,,03,,,,7"},
       3},
      {"GLONASS in the GPS talker's GSV and in its own",
       {"$GPGSV,1,1,04,01,,,,02,,,,65,,,,66,,,", "$GLGSV,1,1,02,65,,,,66,,,"},
       4},
      {"a set half read counts what it says is in view",
       {"$GPGSV,1,1,02,01,,,,02,,,,7", "$GPGSV,3,1,10,01,,,,02,,,,03,,,,04,,,,1"},
       10},
      {"a signal no longer sent stops counting",
       {"$GPGSV,1,1,02,01,,,,02,,,,1", "$GPGSV,1,1,01,03,,,,7", "$GPGSV,1,1,02,01,,,,02,,,,1",
        "$GPGSV,1,1,02,01,,,,02,,,,1"},
       2},
  };
  // In the last case signal 1's set repeats twice with no signal 7 set between, after which
  // satellite 3, seen only on signal 7, no longer counts, leaving 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiverStatus status;
    // The short sentences here carry no checksum, yet readGsvStatus must still accept each one.
    for (const char* sentence : c.sentences) EXPECT_TRUE(readGsvStatus(sentence, status)) << sentence;
    EXPECT_EQ(status.satellitesInView, c.inView);
  }
}

// Each sentence stops before a field its reader needs, or gives a GSV total that is no number. The
// reader must return false, and the record keeps the hdop set beforehand and its -1 count.
TEST(ReceiverStatus, ShortOrBrokenSentencesLeaveTheRecordAlone) {
  const char* broken[] = {
      "$GPGGA,030130",  // cut off by the next sentence (SiRF III capture)
      "$GPRMC,165007.000,A,4143.6058",
      "$GPGSA,A,3,31,16",
      "$GPGSV,3,1",
      "$GPGSV,3,1,xx,16,74*7F",
  };
  for (const char* sentence : broken) {
    ReceiverStatus status;
    // A marker value, so a reader that wrote before failing would show it.
    status.hdop = 2.0f;
    EXPECT_FALSE(readAny(sentence, status)) << sentence;
    EXPECT_FLOAT_EQ(status.hdop, 2.0f) << sentence;
    EXPECT_EQ(status.satellitesInView, -1) << sentence;
  }
}

// nmeaField numbers fields from 1 after the identifier, keeps empty fields in their places and
// ends the last at "*". It fails for a field past the last, or one that does not fit the buffer
// with its terminator: nine digits into 8 chars fail.
TEST(ReceiverStatus, FieldsKeepEmptyOnesInPlaceAndStopAtTheChecksum) {
  char field[8];
  EXPECT_TRUE(nmeaField("$GPGSA,A,1,,,*1E", 3, field, sizeof field));
  EXPECT_STREQ(field, "");
  EXPECT_TRUE(nmeaField("$GPGSA,A,1,,,*1E", 5, field, sizeof field));
  EXPECT_STREQ(field, "");
  EXPECT_FALSE(nmeaField("$GPGSA,A,1,,,*1E", 6, field, sizeof field));
  EXPECT_FALSE(nmeaField("$GPGGA,123456789", 1, field, sizeof field));  // does not fit
}
