// Start-up, the main window procedure and its receive steps, dialog placement
// and the About box, the state dump, and the settings commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/autolog_buffer.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "core/shape_settings.h"
#include "core/shell_state.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_status.h"
#include "nav/nav_state.h"
#include "resources/resources.h"
#include "tests/support/test_backend.h"

namespace {

// Counts the calls to the wrapped receive step; tests zero it just before the message they check.
int receiveSteps = 0;
// What the wrapped step returns, so tests can see whether the window procedure passes the value
// back.
int receiveStepResult = 0;

}  // namespace

// The test program is linked with --wrap for gpsReceiveStep(): every call the
// window procedure makes lands here instead of reading a port.
extern "C" int __wrap__Z14gpsReceiveStepv() {
  // Every call counts, whichever message or timer made it, and each returns the value the test
  // chose.
  ++receiveSteps;
  return receiveStepResult;
}

namespace {

using Events = std::vector<std::string>;

// A fresh platform for one test; the shell's records start anew, since
// handles of an earlier platform are gone, and so does everything else.
struct ShellPlatform : TestPlatform {
  // The default 320 x 240 size is the screen that the centring tests below compute their expected
  // positions against.
  explicit ShellPlatform(int width = 320, int height = 240) : TestPlatform(width, height) {
    shellState = ShellState{};
    resetProgramState();
  }
  // The markers the first paint loaded belong to this run.
  ~ShellPlatform() { resetProgramState(); }
};

// Starts the application, then clears what start-up left behind (the log holding the driving
// warning, and the step counters), so each test sees only its own effects.
HWND startKestra(ShellPlatform& platform) {
  EXPECT_TRUE(startApplication(&kestraResources, SW_SHOW));
  HWND window = mainWindow();
  EXPECT_NE(window, nullptr);
  platform->log.clear();
  receiveSteps = 0;
  receiveStepResult = 0;
  return window;
}

bool contains(const Events& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

}  // namespace

// A 480 x 272 platform shows that the window takes exactly the screen size it was given, starting
// at 0, 0.
TEST(StartUp, MakesTheFullScreenWindowWithBothBarsThenWarns) {
  ShellPlatform platform(480, 272);
  ASSERT_TRUE(startApplication(&kestraResources, SW_SHOW));
  HWND window = mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(shellState.instance, &kestraResources);
  EXPECT_EQ(window->className, u"KESTRA2");
  EXPECT_EQ(window->text, u"kestra2");
  // No caption bit is set, so the window has no title bar and covers the whole screen.
  EXPECT_EQ(window->style & WS_CAPTION, 0u);
  EXPECT_EQ(window->rect.left, 0);
  EXPECT_EQ(window->rect.top, 0);
  EXPECT_EQ(window->rect.right, 480);
  EXPECT_EQ(window->rect.bottom, 272);
  EXPECT_EQ(viewState.screenWidth, 480);
  EXPECT_EQ(viewState.screenHeight, 272);

  ASSERT_NE(shellState.commandBar, nullptr);
  // The command bar carries the IDM_MENU menu resource and a close button.
  EXPECT_EQ(commandBarMenu(), findMenuResource(&kestraResources, IDM_MENU));
  EXPECT_TRUE(commandBarHasClose());
  EXPECT_TRUE(commandBarShown());
  EXPECT_TRUE(taskBarShown());
  ASSERT_FALSE(platform->log.empty());
  // The driving warning is the last log entry, and it is the only message box that start-up shows.
  EXPECT_EQ(platform->log.back(), "Warning!: Do not operate this program while driving!");
  EXPECT_EQ(platform->boxes.size(), 1u);
}

TEST(StartUp, MissingStringsLeaveTheNameKESTRA) {
  ShellPlatform platform;
  // A copy of the resources with no strings: the class name and title fall back to KESTRA instead
  // of the KESTRA2 and kestra2 that the strings give.
  ResourceModule noStrings = kestraResources;
  noStrings.stringCount = 0;
  ASSERT_TRUE(startApplication(&noStrings, SW_SHOW));
  ASSERT_NE(mainWindow(), nullptr);
  EXPECT_EQ(mainWindow()->className, u"KESTRA");
  EXPECT_EQ(mainWindow()->text, u"KESTRA");
}

TEST(MainWindowProc, MessagesOutsideTheEightNeverRunTheReceiveStep) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  // A result of 1 would make any stray step show up; none of these messages may run one.
  receiveStepResult = 1;
  const UINT messages[] = {WM_NULL,     WM_KEYUP,   WM_CHAR, WM_SYSKEYDOWN,
                           WM_SYSKEYUP, WM_SYSCHAR, 0x0113,  0x0400};
  for (UINT message : messages) {
    // The counter is reset for each message, so a failure names the message that ran a step.
    receiveSteps = 0;
    mainWindowProc(window, message, 0, 0);
    EXPECT_EQ(receiveSteps, 0) << "message " << message;
  }
}

TEST(MainWindowProc, EachHandledMessageEndsWithOneReceiveStepAndReturnsItsResult) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // Covers creation, painting, two kinds of key, handled and unhandled commands, stylus moves and
  // the timer.
  const Case cases[] = {
      {WM_CREATE, 0, 0},
      {WM_PAINT, 0, 0},
      {WM_KEYDOWN, 'A', 0},
      {WM_KEYDOWN, VK_LEFT, 0},
      {WM_COMMAND, 40001, 0},  // not a command: still one receive step
      {WM_COMMAND, 40141, 0},
      {WM_COMMAND, IDM_AUTOLOG_ON, 0},
      {WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)},
      {WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10)},
      {WM_LBUTTONUP, 0, MAKELPARAM(10, 10)},
      {WM_TIMER, 1, 0},  // the receive step's own timer
  };
  // Running with 1 and then 0 proves that the return value follows the step's result rather than
  // the message's handling.
  for (int result : {1, 0}) {
    receiveStepResult = result;
    for (const Case& c : cases) {
      receiveSteps = 0;
      EXPECT_EQ(mainWindowProc(window, c.message, c.wParam, c.lParam), result)
          << c.message << " " << c.wParam;
      EXPECT_EQ(receiveSteps, 1) << c.message << " " << c.wParam;
    }
  }
}

TEST(MainWindowProc, StpReturnsZeroWithoutAReceiveStep) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  // The wrapped step would return 1, so a return of 0 shows that Stp answers directly without one.
  receiveStepResult = 1;
  serialLink.running = 1;
  // From the menu, and from an accelerator (high word 1).
  for (WPARAM wParam : {WPARAM(IDM_STP), MAKEWPARAM(IDM_STP, 1)}) {
    receiveSteps = 0;
    EXPECT_EQ(mainWindowProc(window, WM_COMMAND, wParam, 0), 0);
    EXPECT_EQ(receiveSteps, 0);
  }
  // Either form of the command clears running and logs the stop message.
  EXPECT_EQ(serialLink.running, 0);
  EXPECT_TRUE(contains(platform->log, "Message: Stopping GPS"));
}

// The receive step's timer runs exactly while the GPS runs, whatever
// message started or stopped it, and comes when no other step ran for 100 ms.
TEST(MainWindowProc, TheReceiveTimerRunsWhileTheGpsRuns) {
  ShellPlatform platform;
  // A known clock of 1000 ticks lets the timer arithmetic below be checked exactly.
  platform->ticks = 1000;
  HWND window = startKestra(platform);
  EXPECT_EQ(millisecondsToNextTimer(), -1) << "stopped: no timer";
  serialLink.running = 1;
  // A step while running starts the timer a full 100 ms away.
  mainWindowProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(millisecondsToNextTimer(), 100);
  // Each step starts the period anew: steady paints leave the timer unused.
  platform->ticks = 1060;
  mainWindowProc(window, WM_PAINT, 0, 0);
  platform->ticks = 1120;
  // 60 ms have passed since the paint's step at 1060, so 100 - 60 = 40 ms remain.
  EXPECT_EQ(millisecondsToNextTimer(), 40);
  // Nothing else for 100 ms: it comes, and runs one step.
  platform->ticks = 1160;
  MSG msg{};
  // At 1160, 100 ms after the last step, the next queued message is the timer aimed at the main
  // window.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  EXPECT_EQ(msg.hwnd, window);
  receiveSteps = 0;
  // Dispatching it runs exactly one step, which starts the 100 ms period again.
  DispatchMessageW(&msg);
  EXPECT_EQ(receiveSteps, 1);
  EXPECT_EQ(millisecondsToNextTimer(), 100);

  // Stp clears running and cancels the timer.
  mainWindowProc(window, WM_COMMAND, IDM_STP, 0);
  EXPECT_EQ(serialLink.running, 0);
  EXPECT_EQ(millisecondsToNextTimer(), -1) << "Stp ends it";
  // Setting running again lets the next step-running message restart the timer.
  serialLink.running = 1;
  mainWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_EQ(millisecondsToNextTimer(), 100);
  serialLink.running = 0;  // as the commands that stop reading leave it
  // With running at 0, a handled command leaves no timer, whatever the command is.
  mainWindowProc(window, WM_COMMAND, IDM_AUTOLOG_ON, 0);
  EXPECT_EQ(millisecondsToNextTimer(), -1);
}

TEST(MainWindowProc, StylusPositionIsTwoUnsigned16BitHalves) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  struct Case {
    LPARAM lParam;
    int column, row;
  };
  const Case cases[] = {
      {MAKELPARAM(300, 200), 300, 200},
      {MAKELPARAM(0, 239), 0, 239},
      {MAKELPARAM(0xFFF0, 7), 0xFFF0, 7},  // unsigned: never a negative column
  };
  for (const Case& c : cases) {
    // penDownX and penDownY take the low and high words as unsigned 16-bit values: 0xFFF0 stays
    // 65520, not -16.
    mainWindowProc(window, WM_LBUTTONDOWN, 0, c.lParam);
    EXPECT_EQ(viewState.penDownX, c.column);
    EXPECT_EQ(viewState.penDownY, c.row);
  }
}

TEST(MainWindowProc, CloseDestroysTheWindowShowsTheTaskBarAndQuitsWithZero) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  // The task bar is hidden first, so the test can show that closing brings it back.
  SendMessageW(window, WM_COMMAND, IDM_TBAR_OFF, 0);
  ASSERT_FALSE(taskBarShown());
  receiveSteps = 0;

  mainWindowProc(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(receiveSteps, 1) << "only the destruction runs a receive step, the close itself none";
  // After the close, the window is gone, the task bar is back, and the command bar is destroyed
  // and logged.
  EXPECT_FALSE(isWindow(window));
  EXPECT_TRUE(taskBarShown());
  EXPECT_EQ(shellState.commandBar, nullptr);
  EXPECT_TRUE(contains(platform->log, "bar destroy"));
  MSG msg{};
  // The queue then yields the quit: GetMessageW returns 0 with exit code 0.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 0u);
}

TEST(MainWindowProc, TaskBarAndCommandBarCommands) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  // TbarOFF hides both bars, while TbarON restores only the task bar.
  SendMessageW(window, WM_COMMAND, IDM_TBAR_OFF, 0);
  EXPECT_FALSE(taskBarShown());
  EXPECT_FALSE(commandBarShown());
  SendMessageW(window, WM_COMMAND, IDM_TBAR_ON, 0);
  EXPECT_TRUE(taskBarShown());
  EXPECT_FALSE(commandBarShown()) << "TbarON brings back the task bar only";
  // A stylus press is what brings the command bar back.
  SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(commandBarShown()) << "the stylus brings back the command bar";
}

TEST(Dialogs, AboutBoxIsCentredAndClosesOnlyOnOkOrCancel) {
  struct Case {
    std::vector<int> presses;
    std::string end;
  };
  // The queued presses drive the dialog; with none a close request ends it with 2 (IDCANCEL), IDOK
  // ends it with 1, and other identifiers are ignored.
  const Case cases[] = {
      {{}, "dialog 103 end 2"},  // a close request
      {{IDOK}, "dialog 103 end 1"},
      {{IDYES, 1010, IDCANCEL}, "dialog 103 end 2"},  // other identifiers leave it open
  };
  for (const Case& c : cases) {
    ShellPlatform platform;
    HWND window = startKestra(platform);
    for (int id : c.presses) platform->actions.push_back(press(id));
    runDialog(window, IDD_ABOUT, aboutProc);
    EXPECT_EQ(platform->log, (Events{"dialog 103 open", c.end}));
    // Every queued press must have been consumed before the dialog ended.
    EXPECT_TRUE(platform->actions.empty());
    const RECT& placed = platform->closedDialogRect;
    EXPECT_GT(placed.right - placed.left, 0);
    // Centred on the 320 x 240 screen: left = (320 - width) / 2, so a box 200 pixels wide sits at
    // 60.
    EXPECT_EQ(placed.left, (320 - (placed.right - placed.left)) / 2);
    EXPECT_EQ(placed.top, (240 - (placed.bottom - placed.top)) / 2);
  }
}

namespace {

// Where placingProc records the dialog's rectangle just after centring it.
RECT placedRect{};

// A minimal procedure: on init it centres the dialog and records the rectangle, and any command
// ends it with IDOK.
INT_PTR placingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    centreDialog(dialog);
    GetWindowRect(dialog, &placedRect);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST(Dialogs, CentredOverTheMainWindowNeverAtNegativeCoordinates) {
  struct Case {
    short cx, cy;
  };
  // Small, wider than the screen, taller than the screen, larger both ways.
  const Case cases[] = {{50, 40}, {400, 20}, {40, 300}, {1000, 1000}, {115, 59}};
  for (const Case& c : cases) {
    ShellPlatform platform;
    HWND window = startKestra(platform);
    // One OK button; only the template's cx and cy change from case to case.
    const DLGITEMTEMPLATE items[] = {{DialogItemKind::PushButton, IDOK, u"OK", 0, 0, 10, 10, 0, 0}};
    const DLGTEMPLATE dialogTemplate = {
        900, u"Test", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, c.cx, c.cy, u"System", 8, items, 1};
    // The -1 sentinels show when placingProc never ran.
    placedRect = RECT{-1, -1, -1, -1};
    DialogBoxIndirectParamW(&kestraResources, &dialogTemplate, window, placingProc, 0);
    const int width = placedRect.right - placedRect.left;
    const int height = placedRect.bottom - placedRect.top;
    // A dialog wider than 320 pixels would give a negative (320 - width) / 2, which the expected
    // value clamps to 0; the same holds for the height against 240.
    EXPECT_EQ(placedRect.left, std::max(0, (320 - width) / 2)) << c.cx << "x" << c.cy;
    EXPECT_EQ(placedRect.top, std::max(0, (240 - height) / 2)) << c.cx << "x" << c.cy;
  }
}

TEST(Dialogs, CentreDialogOfANonWindowDoesNothingAndAMissingTemplateOpensNothing) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  // centreDialog of a null window must return without touching anything.
  centreDialog(nullptr);
  // Template 999 is absent, so runDialog returns -1 and nothing is logged.
  EXPECT_EQ(runDialog(window, 999, aboutProc), -1);
  EXPECT_TRUE(platform->log.empty());
}

TEST(Dump, EveryKeyInOrderWithFloatsToSixDecimals) {
  // Starts from the reset state, so the first dump shows the default of every key.
  resetProgramState();
  // Keys come in a fixed order separated by single blanks, and every float is printed with six
  // decimals.
  EXPECT_EQ(dumpState(),
            "running=0 hasFix=0 checksumOk=0 lat=0.000000 lon=0.000000 centerX=0 centerY=0 zoom=1.000000 "
            "invert=0 trackOn=0 smallCursor=0 mapLoaded=0 pictureWidth=4000 pictureHeight=4000 "
            "canvasFromShapes=0 canvasFromTerrain=0 autologCount=0 autologInterval=10 autologEnabled=1 "
            "renderMode=1 viewDirection=1 eyeAngle=60.000000 terrainZoom=1 heightScale=1 "
            "satellites=-1 hdop=-1.000000 speedKmh=-1.000000 course=-1.000000 fixAge=-1 "
            "orientation=north mapAngle=0.000000 night=0 units=metric "
            "navTarget=- navDistance=0.000000 navBearing=0.000000 navEta=-1.000000 navXte=0.000000");

  // Every dumped field gets a value different from its default, so each key is tied to its own
  // source.
  serialLink.running = 1;
  gpsFix.hasFix = 1;
  nmeaReceiver.checksumOk = 1;
  gpsFix.latitude = -33.5f;
  gpsFix.longitude = 151.25f;
  viewState.centerX = -7;
  viewState.centerY = 1234;
  viewState.zoom = 0.5f;
  viewState.invert = viewState.trackOn = viewState.smallCursor = 1;
  mapCanvas.mapLoaded = mapCanvas.canvasFromShapes = mapCanvas.canvasFromTerrain = 1;
  mapCanvas.pictureWidth = 1500;
  mapCanvas.pictureHeight = 1000;
  autologBuffer.count = 5000;
  autologBuffer.interval = 1000;
  autologBuffer.enabled = 0;
  // Aggregate order gives eyeAngle 75, heightScale 4, terrainZoom 8, renderMode 5 and
  // viewDirection 4, as the dump below shows.
  terrainView = TerrainView{75.0f, 4, 8, 5, 4};
  receiverStatus.satellitesUsed = 8;
  receiverStatus.hdop = 0.9f;
  receiverStatus.speedKmh = 42.5f;
  receiverStatus.course = 359.5f;
  drivingView.orientation = Orientation::CourseUp;
  drivingView.mapAngle = 312.25f;
  drivingView.night = 1;
  drivingView.units = UnitSystem::Nautical;
  // On a route's leg, going to a point whose name holds a blank and a quote.
  navState.mode = NavMode::Route;
  // A name holding a blank and quotes is dumped inside double quotes, with each inner quote
  // escaped by a backslash.
  navState.target.name = "North \"quay\"";
  // The dump shows these as navDistance 1234.5, navBearing 45.25, navEta 98 and navXte -12.75.
  navState.figures = {true, 1234.5, 45.25, 98.0, -12.75, true};
  EXPECT_EQ(dumpState(),
            "running=1 hasFix=1 checksumOk=1 lat=-33.500000 lon=151.250000 centerX=-7 centerY=1234 "
            "zoom=0.500000 invert=1 trackOn=1 smallCursor=1 mapLoaded=1 pictureWidth=1500 pictureHeight=1000 "
            "canvasFromShapes=1 canvasFromTerrain=1 autologCount=5000 autologInterval=1000 autologEnabled=0 "
            "renderMode=5 viewDirection=4 eyeAngle=75.000000 terrainZoom=8 heightScale=4 "
            "satellites=8 hdop=0.900000 speedKmh=42.500000 course=359.500000 fixAge=-1 "
            "orientation=course mapAngle=312.250000 night=1 units=nautical "
            "navTarget=\"North \\\"quay\\\"\" navDistance=1234.500000 navBearing=45.250000 navEta=98.000000 "
            "navXte=-12.750000");
  drivingView.units = UnitSystem::Imperial;
  // Imperial units are printed as units=imperial.
  EXPECT_NE(dumpState().find(" units=imperial "), std::string::npos);
  // Resetting here keeps later tests from inheriting these values.
  resetProgramState();
}

namespace {

// The dump with the shape settings, which the dump leaves out.
std::string settingsLine() {
  char shape[160];
  std::snprintf(shape, sizeof shape,
                " penWidth=%d pen=%d,%d,%d intensity=%.1f autoColour=%d showLabels=%d "
                "canvasScale=%.1f",
                shapeSettings.penWidth, shapeSettings.penRed, shapeSettings.penGreen, shapeSettings.penBlue,
                double(shapeSettings.intensity), shapeSettings.autoColour, shapeSettings.showLabels,
                double(shapeSettings.canvasScale));
  // Blanks at both ends let each key=value be matched as " key=value ", so " zoom=" never matches
  // inside terrainZoom=.
  return " " + dumpState() + shape + " ";
}

}  // namespace

TEST(CommandTable, SettingsCommandsSetTheirValues) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  struct Case {
    std::vector<int> ids;
    const char* expected;
  };
  // Pairs of ids check that a second command overrides the first: 40083 followed by 40081 leaves
  // autologInterval at 10.
  const Case cases[] = {
      {{40074}, "autologEnabled=0"},     {{40074, 40075}, "autologEnabled=1"},
      {{40081}, "autologInterval=10"},   {{40082}, "autologInterval=100"},
      {{40083}, "autologInterval=1000"}, {{40083, 40081}, "autologInterval=10"},
      {{40106}, "canvasScale=2.0"},      {{40107}, "canvasScale=1.0"},
      {{40108}, "canvasScale=0.5"},      {{40105}, "autoColour=0"},
      {{40105, 40104}, "autoColour=1"},  {{40114}, "showLabels=0"},
      {{40114, 40113}, "showLabels=1"},  {{40099}, "penWidth=1"},
      {{40100}, "penWidth=2"},           {{40101}, "penWidth=3"},
      {{40102}, "penWidth=4"},           {{40103}, "penWidth=5"},
      {{40088}, "pen=0,0,255"},          {{40089}, "pen=255,0,0"},
      {{40090}, "pen=0,255,0"},          {{40091}, "pen=0,255,255"},
      {{40092}, "pen=255,255,0"},        {{40093}, "pen=255,0,255"},
      {{40094}, "pen=255,255,255"},      {{40095}, "pen=0,0,0"},
      {{40096}, "pen=100,100,100"},      {{40098}, "intensity=1.5"},
      {{40098, 40097}, "intensity=1.0"}, {{40121}, "eyeAngle=0.000000"},
      {{40122}, "eyeAngle=30.000000"},   {{40123}, "eyeAngle=45.000000"},
      {{40124}, "eyeAngle=60.000000"},   {{40125}, "eyeAngle=75.000000"},
      {{40126}, "terrainZoom=1"},        {{40127}, "terrainZoom=2"},
      {{40128}, "terrainZoom=4"},        {{40129}, "terrainZoom=8"},
      {{40137, 40135}, "heightScale=1"}, {{40136}, "heightScale=2"},
      {{40137}, "heightScale=4"},        {{40070}, "smallCursor=1"},
      {{40070, 40076}, "smallCursor=0"},
  };
  for (const Case& c : cases) {
    // State is reset before each case, so only that case's commands show in the dump.
    resetProgramState();
    for (int id : c.ids) handleCommand(window, id);
    // The surrounding blanks keep heightScale=1 from matching heightScale=10.
    EXPECT_NE(settingsLine().find(std::string(" ") + c.expected + " "), std::string::npos)
        << c.ids.back() << ": " << settingsLine();
  }

  // The size of a shape canvas is fixed once one was made.
  resetProgramState();
  mapCanvas.canvasFromShapes = 1;
  // Once a shape canvas exists, 40108 leaves canvasScale at its reset value of 2.0.
  handleCommand(window, 40108);
  EXPECT_NE(settingsLine().find(" canvasScale=2.0 "), std::string::npos);
}

TEST(CommandTable, IdentifiersWithoutAnEntryDoNothing) {
  ShellPlatform platform;
  HWND window = startKestra(platform);
  resetProgramState();
  viewState.screenWidth = 320;
  viewState.screenHeight = 240;
  // A baseline of the dump plus the shape settings, which no unhandled id may change.
  const std::string before = settingsLine();
  // Ids around real commands, plus the extremes 0 and 65535; 40001 and 40141 are the same
  // unhandled commands that the receive-step test sends.
  const int ids[] = {0,     1,     40000, 40001, 40004, 40005, 40006, 40020, 40026,
                     40055, 40060, 40086, 40087, 40110, 40112, 40141, 40142, 65535};
  for (int id : ids) {
    handleCommand(window, id);
    EXPECT_EQ(settingsLine(), before) << id;
  }
  // Unhandled ids also log nothing and show no message box.
  EXPECT_TRUE(platform->log.empty());
}
