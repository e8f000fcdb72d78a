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
#include "qt_test_support.h"
#include "resources/resources.h"

// A fresh program for each run.
inline void resetProgram() { resetProgramState(); }

inline int runProgram() {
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

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { resetProgram(); }
  void TearDown() override { stopQtWindow(); }
};
