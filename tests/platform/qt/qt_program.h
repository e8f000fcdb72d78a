// The program itself in the real window: a fresh start, its run, and the
// user's hands on the window's widgets.
#pragma once

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/app.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "gps/gps_status.h"
#include "map/view_status.h"
#include "platform/raster_internal.h"
#include "qt_test_support.h"
#include "resources/resources.h"

// A fresh program for each run.
inline void resetProgram() { resetProgramState(); }

inline int runProgram() {
  // As the host wires them, so the strip and the overlay see the program.
  setStatusProvider(programStatus);
  setViewStatusProvider(currentViewStatus);
  WCHAR noCommandLine[] = u"";
  setProgramModule(&kestraResources);
  return appMain(&kestraResources, nullptr, noCommandLine, SW_SHOW);
}

inline QMenuBar* menuBar() { return qtBackend()->window()->menuBar(); }
inline QWidget* statusStrip() { return qtBackend()->window()->statusStrip(); }
inline MapView* mapView() { return qtBackend()->window()->view(); }

inline QAction* findAction(const QList<QAction*>& actions, int id) {
  for (QAction* action : actions) {
    if (action->menu()) {
      if (QAction* found = findAction(action->menu()->actions(), id)) return found;
    } else if (action->data().toInt() == id) {
      return action;
    }
  }
  return nullptr;
}

inline void trigger(int id) {
  QAction* action = findAction(menuBar()->actions(), id);
  ASSERT_NE(action, nullptr) << id;
  action->trigger();
}

inline void send(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  QString text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(widget, &event);
}

inline bool boxShown() { return qtBackend()->openMessageBox() && qtBackend()->openMessageBox()->isVisible(); }

inline void clickOk(QMessageBox* box) {
  ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
  box->button(QMessageBox::Ok)->click();
}

// A small map picture (400 x 300, 0 to 1 degree each way) with its
// calibration, and a start-up script that loads them and goes on with `commands`.
inline std::string mapFolder(const std::string& name, const std::string& commands) {
  std::string folder = scratchFolder(name);
  HBITMAP picture = CreateBitmap(400, 300, 1, 32, nullptr);
  for (COLORREF& pixel : picture->pixels) pixel = RGB(40, 160, 90);
  EXPECT_TRUE(writeBitmapPng(picture, folder + "/map.png"));
  DeleteObject(picture);
  EXPECT_TRUE(writeFile(folder + "/map.ndx", "0,300,0.000000,0.000000,400,0,1.000000,1.000000"));
  EXPECT_TRUE(writeFile(folder + "/start.kscript",
                        "answer chooser map.png\nanswer chooser map.ndx\ncommand 40040\n" + commands));
  return folder;
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { resetProgram(); }
  void TearDown() override { stopQtWindow(); }
};
