// The real window's small pieces: key codes, filter texts, the display
// check, and the size of the map area.
#include <QGuiApplication>
#include <QScreen>

#include "qt_test_support.h"

namespace {

TEST(QtKeys, KeysBecomeTheirVirtualKeyCodes) {
  const std::pair<int, int> cases[] = {
      {Qt::Key_Left, 37},   {Qt::Key_Up, 38},    {Qt::Key_Right, 39},   {Qt::Key_Down, 40},
      {Qt::Key_A, 'A'},     {Qt::Key_Z, 'Z'},    {Qt::Key_0, '0'},      {Qt::Key_9, '9'},
      {Qt::Key_F1, 0x70},   {Qt::Key_F4, VK_F4}, {Qt::Key_Return, 13},  {Qt::Key_Enter, 13},
      {Qt::Key_Escape, 27}, {Qt::Key_Space, 32}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Home, 0x24},
      {Qt::Key_unknown, 0}, {Qt::Key_Eacute, 0},
  };
  for (auto [key, code] : cases) EXPECT_EQ(virtualKeyFor(key), code) << std::hex << key;
}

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
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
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
    Environment environment;
    environment.set("QT_QPA_PLATFORM", nullptr);
    environment.set("WAYLAND_DISPLAY", nullptr);
    environment.set("DISPLAY", c.display);
    std::string why;
    EXPECT_FALSE(displayAvailable(why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_NE(why.find("--headless"), std::string::npos) << why;
    testing::internal::CaptureStderr();
    EXPECT_EQ(makeQtBackend(HostOptions{}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.says), std::string::npos);
  }
  Environment named;
  named.set("QT_QPA_PLATFORM", "offscreen");
  named.set("DISPLAY", nullptr);
  std::string why;
  EXPECT_TRUE(displayAvailable(why)) << "a platform the user named is Qt's to open";
}

TEST(QtScreen, FullScreenByDefaultWithTheMapAreaAsTheScreen) {
  ASSERT_TRUE(startQtWindow(0, 0));
  QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
  QTimer::singleShot(10, [] {});
  qtBackend()->waitForInput(false);  // the window shows at the first wait
  EXPECT_TRUE(qtBackend()->window()->isFullScreen());
  EXPECT_EQ(qtBackend()->window()->size(), screen);
  stopQtWindow();
}

}  // namespace
