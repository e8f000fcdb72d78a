// The whole program in the real window on Qt's offscreen platform: start-up
// warning, the menu bar against menu 102, the first paint, the bars, input,
// and the ways the run ends.
#include <QMenu>

#include "core/command_ids.h"
#include "core/view_state.h"
#include "qt_program.h"
#include "resources/resources.h"

namespace {

// Popup by popup, item by item: texts and identifiers as in the resource.
void expectMenuMatches(const QList<QAction*>& actions, const MenuItemTemplate* items, int count,
                       const std::string& path) {
  // The counts must agree before indexing; a failed ASSERT leaves only this call, so a mismatched
  // popup skips its own items while its siblings are still checked.
  ASSERT_EQ(actions.size(), count) << path;
  for (int i = 0; i < count; ++i) {
    // Resource texts are UTF-16 and are compared as Qt strings.
    QString text = QString::fromUtf16(items[i].text);
    std::string where = path + "/" + text.toStdString();
    EXPECT_EQ(actions[i]->text(), text) << where;
    // Popups recurse, and the path grows by each item's text, so a failure names where it
    // happened, as in "/File/Open".
    if (items[i].popup) {
      ASSERT_NE(actions[i]->menu(), nullptr) << where;
      expectMenuMatches(actions[i]->menu()->actions(), items[i].popup, items[i].popupCount, where);
    } else {
      EXPECT_EQ(actions[i]->menu(), nullptr) << where;
      // Leaf items carry their command identifier in the action's data, and that is what is
      // compared with the resource.
      EXPECT_EQ(actions[i]->data().toInt(), int(items[i].id)) << where;
    }
  }
}

TEST_F(QtWindowTest, StartsWithTheWarningThenShowsTheEmptyViewAndTheMenuAndEndsOnExit) {
  ASSERT_TRUE(startQtWindow(320, 240));
  // The screen metrics report the window size that was asked for at start.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  Driver driver;
  driver
      .when("the start-up warning", boxShown,
            [] {
              // The warning must offer a single button, and clickOk answers it.
              QMessageBox* box = qtBackend()->openMessageBox();
              EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
              EXPECT_EQ(box->text(), QStringLiteral("Do not operate this program while driving!"));
              EXPECT_EQ(box->buttons().size(), 1);
              clickOk(box);
            })
      .when(
          "the warning gone", [] { return !qtBackend()->openMessageBox(); },
          [] {
            QWidget* window = qtBackend()->window();
            EXPECT_EQ(window->size(), QSize(320, 240));
            // The icon comes from the window's class rather than being set on this window alone.
            EXPECT_FALSE(window->windowIcon().isNull()) << "its class's icon";
            QImage grab = window->grab().toImage();
            ASSERT_EQ(grab.size(), QSize(320, 240));
            // The red 6 x 6 marker at the centre, white around it.
            for (int y = 117; y < 123; ++y)
              for (int x = 157; x < 163; ++x)
                EXPECT_EQ(rgbAt(grab, x, y), std::make_tuple(255, 0, 0)) << x << "," << y;
            // The marker spans x 157 to 162 and y 117 to 122, centred on (160, 120); each of these
            // probes lies one pixel past one of its sides.
            for (auto [x, y] : {std::pair{156, 120}, {163, 120}, {160, 116}, {160, 123}})
              EXPECT_EQ(rgbAt(grab, x, y), std::make_tuple(255, 255, 255)) << x << "," << y;
            // White over the whole client area, also past a screen-high square.
            for (int x : {10, 239, 240, 319})
              EXPECT_EQ(rgbAt(grab, x, 120), std::make_tuple(255, 255, 255)) << x;
          })
      .then("the menu bar against menu 102",
            [] {
              ASSERT_NE(menuBar(), nullptr);
              EXPECT_TRUE(menuBar()->isVisible());
              EXPECT_EQ(menuBar()->geometry().top(), 0);
              // The menu bar is compared item by item with menu IDM_MENU from the program's own
              // resources.
              const MenuTemplate* menu = findMenuResource(&kestraResources, IDM_MENU);
              ASSERT_NE(menu, nullptr);
              expectMenuMatches(menuBar()->actions(), menu->items, menu->count, "");
              // This corner widget is the close button used by the close test below.
              EXPECT_NE(menuBar()->cornerWidget(Qt::TopRightCorner), nullptr);
              EXPECT_TRUE(statusStrip()->isVisible());
              // The strip's bottom edge is the last row, height 240 minus 1.
              EXPECT_EQ(statusStrip()->geometry().bottom(), 239);
            })
      .then("TbarOFF", [] { trigger(IDM_TBAR_OFF); })
      .when(
          "both bars hidden", [] { return !menuBar()->isVisible() && !statusStrip()->isVisible(); },
          [] {
            // A press and release on the map while both bars are hidden; the next step expects the
            // bars back and the pen-down point recorded.
            send(mapView(), QEvent::MouseButtonPress, {100, 90});
            send(mapView(), QEvent::MouseButtonRelease, {100, 90});
          })
      .when(
          "both bars back after the stylus",
          [] { return menuBar()->isVisible() && statusStrip()->isVisible(); },
          [] {
            EXPECT_EQ(viewState.penDownX, 100);
            EXPECT_EQ(viewState.penDownY, 90);
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // Once the run has ended, mainWindow() reports null.
  EXPECT_EQ(mainWindow(), nullptr);
}

// Each arrow key pans by one step; the step after waits on centerY only, because the Down presses
// come last.
TEST_F(QtWindowTest, KeysPanAndTheAcceleratorsOpenAboutAndExit) {
  ASSERT_TRUE(startQtWindow(320, 240));
  Driver driver;
  driver.when("the start-up warning", boxShown, [] { clickOk(qtBackend()->openMessageBox()); })
      .when(
          "the warning gone", [] { return !qtBackend()->openMessageBox(); },
          [] {
            press(mapView(), Qt::Key_Right);
            press(mapView(), Qt::Key_Down);
            press(mapView(), Qt::Key_Down);
          })
      .when(
          "two rows down and one column right", [] { return viewState.centerY == 60; },
          [] {
            EXPECT_EQ(viewState.centerX, 30);
            // The text "/" goes with the key, and Alt held gives the accelerator; the units test
            // maps Key_Slash to 0xBF.
            press(mapView(), Qt::Key_Slash, Qt::AltModifier, QStringLiteral("/"));
          })
      .when(
          "the About box from Alt+/", [] { return FindWindowW(u"Dialog", u"About kestra2") != nullptr; },
          [] {})
      .when(
          "its widget", [] { return qtBackend()->dialogWidget(FindWindowW(u"Dialog", nullptr)) != nullptr; },
          [] {
            DialogWidget* about = qtBackend()->dialogWidget(FindWindowW(u"Dialog", nullptr));
            EXPECT_TRUE(about->isVisible());
            EXPECT_EQ(about->windowTitle(), QStringLiteral("About kestra2"));
            // Escape sent to the box closes it, and the next step waits until no window of that
            // class remains.
            press(about, Qt::Key_Escape);
          })
      .when(
          "the About box closed by Escape", [] { return FindWindowW(u"Dialog", nullptr) == nullptr; },
          [] { press(mapView(), Qt::Key_F4, Qt::AltModifier); });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

TEST_F(QtWindowTest, TheCloseButtonAndTheWindowManagersCloseEndTheRun) {
  for (bool fromBar : {true, false}) {
    SCOPED_TRACE(fromBar ? "command bar close button" : "window manager close");
    // The previous pass ended the program, so it is reset before the next start.
    resetProgram();
    ASSERT_TRUE(startQtWindow(320, 240));
    Driver driver;
    driver.when("the start-up warning", boxShown, [] { clickOk(qtBackend()->openMessageBox()); })
        .when(
            "the warning gone", [] { return !qtBackend()->openMessageBox(); },
            [fromBar] {
              if (fromBar) {
                // qobject_cast yields null if the corner widget is not a button, and the ASSERT
                // stops the pass there.
                auto* close = qobject_cast<QAbstractButton*>(menuBar()->cornerWidget(Qt::TopRightCorner));
                ASSERT_NE(close, nullptr);
                close->click();
              } else {
                qtBackend()->window()->close();
              }
            });
    driver.start();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(driver.done()) << driver.pending();
    // Each pass stops the platform so the next start begins from nothing.
    stopQtWindow();
  }
}

}  // namespace
