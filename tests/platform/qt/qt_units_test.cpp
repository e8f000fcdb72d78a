// The real window's small pieces: key codes, filter texts, the display
// check, and the size of the map area.
#include <QGuiApplication>
#include <QScreen>

#include "qt_test_support.h"

namespace {

// Arrows, letters and digits map to their own codes; Return and Enter both map to 13, and keys
// with no mapping, here unknown and Eacute, map to 0.
TEST(QtKeys, KeysBecomeTheirVirtualKeyCodes) {
  const std::pair<int, int> cases[] = {
      {Qt::Key_Left, 37},   {Qt::Key_Up, 38},    {Qt::Key_Right, 39},   {Qt::Key_Down, 40},
      {Qt::Key_A, 'A'},     {Qt::Key_Z, 'Z'},    {Qt::Key_0, '0'},      {Qt::Key_9, '9'},
      {Qt::Key_F1, 0x70},   {Qt::Key_F4, VK_F4}, {Qt::Key_Return, 13},  {Qt::Key_Enter, 13},
      {Qt::Key_Escape, 27}, {Qt::Key_Space, 32}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Home, 0x24},
      {Qt::Key_unknown, 0}, {Qt::Key_Eacute, 0},
  };
  // The key is printed in hex, so a failure names the Qt key code.
  for (auto [key, code] : cases) EXPECT_EQ(virtualKeyFor(key), code) << std::hex << key;
}

// Semicolons in the pattern become spaces inside the parentheses, so "Pictures" with "*.png;*.jpg"
// gives "Pictures (*.png *.jpg)". A text that already holds its list is not doubled, an empty text
// leaves only the list, and an empty pattern gives "(*)".
TEST(QtChooserFilters, TheProgramsFilterListBecomesQtNameFilters) {
  const struct {
    std::u16string text, pattern;
    const char* expected;
  } cases[] = {
      {u"(*.bmp)", u"*.bmp", "(*.bmp)"},
      {u"Maps", u"*.bmp", "Maps (*.bmp)"},
      {u"Pictures", u"*.png;*.jpg", "Pictures (*.png *.jpg)"},
      {u"Pictures (*.png;*.jpg)", u"*.png;*.jpg", "Pictures (*.png *.jpg)"},
      {u"", u"*.hgt", "(*.hgt)"},
      {u"All", u"", "All (*)"},
  };
  for (auto& c : cases) EXPECT_EQ(nameFilterFor(c.text, c.pattern).toStdString(), c.expected);
}

// Sets environment variables for one scope and puts them back after.
class Environment {
 public:
  // The old value, or nullopt when the variable was absent, is saved before any change; a null
  // value unsets the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restoring runs in reverse, so a name set twice ends at the value it had before the first set.
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// With QT_QPA_PLATFORM and WAYLAND_DISPLAY both cleared, DISPLAY is all that is left to go on:
// first unset, then a display with nothing behind it, then one that is malformed.
TEST(QtDisplay, WithoutADisplayTheWindowSaysWhyAndDoesNotStart) {
  const struct {
    const char* display;
    const char* says;
  } cases[] = {
      {nullptr, "DISPLAY and WAYLAND_DISPLAY are not set"},
      {":7391", "cannot connect to the X display \":7391\""},
      {"nonsense", "cannot connect to the X display"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "(unset)");
    // A fresh Environment for each case puts the variables back at the end of the iteration.
    Environment environment;
    environment.set("QT_QPA_PLATFORM", nullptr);
    environment.set("WAYLAND_DISPLAY", nullptr);
    environment.set("DISPLAY", c.display);
    std::string why;
    EXPECT_FALSE(displayAvailable(why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    // Each reason also points the user to --headless.
    EXPECT_NE(why.find("--headless"), std::string::npos) << why;
    testing::internal::CaptureStderr();
    // The backend factory refuses in the same cases and prints the same reason to stderr.
    EXPECT_EQ(makeQtBackend(HostOptions{}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.says), std::string::npos);
  }
  // Once a platform is named, the check passes even without DISPLAY.
  Environment named;
  named.set("QT_QPA_PLATFORM", "offscreen");
  named.set("DISPLAY", nullptr);
  std::string why;
  EXPECT_TRUE(displayAvailable(why)) << "a platform the user named is Qt's to open";
}

TEST(QtScreen, FullScreenByDefaultWithTheMapAreaAsTheScreen) {
  // A size of 0 x 0 asks for the default, which is full screen.
  ASSERT_TRUE(startQtWindow(0, 0));
  QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
  // Queues a timer 10 ms out, so an event is pending while the wait below runs.
  QTimer::singleShot(10, [] {});
  qtBackend()->waitForInput(false);  // the window shows at the first wait
  EXPECT_TRUE(qtBackend()->window()->isFullScreen());
  EXPECT_EQ(qtBackend()->window()->size(), screen);
  stopQtWindow();
}

}  // namespace

// Traced figures: latitude -36.746 gives 0.746 x 60 = 44.760' S, and longitude 174.734548 gives
// 0.734548 x 60 = 44.073' E. Course 359.7 rounds to 360 and shows as 000, HDOP 0.94 shows as 0.9,
// and 42.4 km/h shows as 42. A fix age of 1500 ms is not shown.
TEST(QtStatusStrip, ShowsWhatTheReceiverSaidAndTheFixAgeOnlyWhenOld) {
  GpsStatus status;
  status.port = "COM0 /dev/ttyUSB0";
  status.settings = "4800 8N1";
  status.running = true;
  status.hasFix = true;
  status.fixType = "3D";
  status.satellitesUsed = 8;
  status.satellitesInView = 12;
  status.hdop = 0.94;
  status.speedKmh = 42.4;
  status.course = 359.7;
  status.hasPosition = true;
  status.latitude = -36.746;
  status.longitude = 174.734548;
  status.fixAgeMs = 1500;
  const QDateTime noon(QDate(2026, 12, 14), QTime(12, 5));
  EXPECT_EQ(
      statusStripText(status, noon),
      QStringLiteral("12:05    COM0 /dev/ttyUSB0  4800 8N1    GPS running    3D fix    sats 8/12    HDOP 0.9"
                     "    42 km/h 000\u00B0    36\u00B044.760' S  174\u00B044.073' E"));
  // A narrow strip: the port by its number, shorter gaps.
  EXPECT_EQ(
      statusStripText(status, noon, true),
      QStringLiteral("12:05  COM0  4800 8N1  GPS running  3D fix  sats 8/12  HDOP 0.9  42 km/h 000\u00B0"
                     "  36\u00B044.760' S  174\u00B044.073' E"));
  // Without a fix the speed and course drop out. A used count of -1 shows as "-", a negative HDOP
  // drops out, and 7400 ms is old enough to show as "fix 7 s ago".
  status.hasFix = false;
  status.fixAgeMs = 7400;
  status.satellitesUsed = -1;
  status.hdop = -1;
  EXPECT_EQ(statusStripText(status, noon),
            QStringLiteral("12:05    COM0 /dev/ttyUSB0  4800 8N1    GPS running    no fix    sats -/12"
                           "    36\u00B044.760' S  174\u00B044.073' E    fix 7 s ago"));
  // An empty status keeps only the clock, "no port", "GPS stopped" and "no fix".
  EXPECT_EQ(statusStripText(GpsStatus{}, noon), QStringLiteral("12:05    no port    GPS stopped    no fix"));
}

// Where the user is going comes after the fix and any notice, before the
// receiver's figures, so a narrow strip cuts those first.
TEST(QtStatusStrip, ShowsWhereNavigationIsGoing) {
  // No port and no position are set here, so the port reads "no port" and no coordinates appear.
  GpsStatus status;
  status.running = true;
  status.hasFix = true;
  status.satellitesUsed = 8;
  status.notice = "log journal not written";
  status.navigation =
      "arrived at A, next \xE5\x8C\x97\xE3\x81\xAE\xE6\xB8\xAF  \u2192 \xE5\x8C\x97\xE3\x81\xAE\xE6\xB8\xAF  "
      "1.16 km  090\u00B0  ETA 0:01:56  XTE 33 m L";
  const QDateTime noon(QDate(2026, 12, 14), QTime(12, 5));
  EXPECT_EQ(statusStripText(status, noon),
            QStringLiteral(
                "12:05    no port    GPS running    fix    log journal not written    arrived at A, next "
                "\u5317\u306E\u6E2F  \u2192 \u5317\u306E\u6E2F  1.16 km  090\u00B0  ETA 0:01:56  XTE 33 m L"
                "    sats 8/-"));
}

// The largest 1, 2 or 5 times a power of ten that fits in maxPixels. At 55.657 m a pixel, 160
// pixels cover 8905 m, so the bar is 5 km at 5000 / 55.657 = 89.8, rounded to 90. At 3000 m a
// pixel, 480 km fit, giving 200 km at 66.7, rounded to 67. A scale of 0 gives no bar.
TEST(QtScaleBar, RoundLengthsOfOneTwoOrFiveNoLongerThanAllowed) {
  struct Case {
    double metresPerPixel;
    int maxPixels;
    const char* label;
    int pixels;
  } cases[] = {
      {1.0, 160, "100 m", 100}, {10.0, 160, "1 km", 100},    {55.657, 160, "5 km", 90},
      {0.3, 100, "20 m", 67},   {3000.0, 160, "200 km", 67}, {0.0, 160, "", 0},
  };
  for (const Case& c : cases) {
    ScaleBar bar = scaleBarFor(c.metresPerPixel, c.maxPixels);
    EXPECT_EQ(bar.label, QString::fromUtf8(c.label)) << c.metresPerPixel;
    EXPECT_EQ(bar.pixels, c.pixels) << c.metresPerPixel;
    EXPECT_LE(bar.pixels, c.maxPixels);
  }
  // At 100 m a pixel, 160 pixels cover 16 km, which is 8.64 NM, so the bar is 5 NM. At 1 m a
  // pixel, 160 m is about 525 ft, so the bar is 500 ft.
  EXPECT_EQ(scaleBarFor(100.0, 160, UnitSystem::Nautical).label, QStringLiteral("5 NM"));
  EXPECT_EQ(scaleBarFor(1.0, 160, UnitSystem::Imperial).label, QStringLiteral("500 ft"));
}

TEST(QtStatusStrip, TheSpeedInTheUnitsChosen) {
  GpsStatus status;
  status.hasFix = true;
  status.speedKmh = 42.4;
  status.course = 90.0;
  const QDateTime noon(QDate(2026, 12, 14), QTime(12, 5));
  const std::pair<UnitSystem, QString> cases[] = {
      {UnitSystem::Metric, QStringLiteral("42 km/h 090\u00B0")},
      {UnitSystem::Nautical, QStringLiteral("23 kn 090\u00B0")},
      {UnitSystem::Imperial, QStringLiteral("26 mph 090\u00B0")},
  };
  for (const auto& [units, speed] : cases) {
    // With no position set, the speed and course end the text, so endsWith can check them.
    const QString text = statusStripText(status, noon, false, units);
    EXPECT_TRUE(text.endsWith(speed)) << text.toStdString();
  }
  status.speedKmh = 9.0;
  // 42.4 km/h is 22.9 kn, shown as 23, and 26.3 mph, shown as 26. The lower 9 km/h is 4.86 kn and
  // keeps one decimal, 4.9.
  EXPECT_TRUE(statusStripText(status, noon, false, UnitSystem::Nautical).contains(QStringLiteral("4.9 kn")));
}
