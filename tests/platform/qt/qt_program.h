// The program itself in the real window: a fresh start, its run, and the
// user's hands on the window's widgets.
#pragma once

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/app.h"
#include "gps/gps_fix.h"
#include "gps/gps_status.h"
#include "map/map_canvas.h"
#include "map/view_state.h"
#include "map/view_status.h"
#include "platform/raster_internal.h"
#include "qt_test_support.h"
#include "resources/resources.h"

// A fresh program for each run; the marker pictures made by an earlier run stay.
inline void resetProgram() {
  ViewState kept = viewState;
  viewState = ViewState{};
  viewState.fixMarker = kept.fixMarker;
  viewState.noFixMarker = kept.noFixMarker;
  viewState.fixMarkerSmall = kept.fixMarkerSmall;
  viewState.noFixMarkerSmall = kept.noFixMarkerSmall;
  viewState.fixMarkerDc = kept.fixMarkerDc;
  viewState.noFixMarkerDc = kept.noFixMarkerDc;
  viewState.fixMarkerSmallDc = kept.fixMarkerSmallDc;
  viewState.noFixMarkerSmallDc = kept.noFixMarkerSmallDc;
  for (auto [dc, bitmap] : {std::pair{mapCanvas.pictureDc, mapCanvas.pictureBitmap},
                            std::pair{mapCanvas.backupDc, mapCanvas.backupBitmap}}) {
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  }
  mapCanvas = MapCanvas{};
  gpsFix = GpsFix{};
}

inline int runProgram() {
  // As the host wires them, so the strip and the overlay see the program.
  setStatusProvider(currentGpsStatus);
  setViewStatusProvider(currentViewStatus);
  WCHAR noCommandLine[] = u"";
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
