// The Qt backend's parts, for its own units and its tests.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/script/script.h"

class QApplication;
class QToolButton;

// The virtual-key code of a Qt key; 0 for a key without one.
int virtualKeyFor(int qtKey);
// One entry of a chooser's filter list as a Qt name filter. A text that
// already ends in its pattern in brackets, as "(*.bmp)", is kept as it is.
QString nameFilterFor(const std::u16string& text, const std::u16string& pattern);
// False, with the reason, when there is no display a window could open on.
bool displayAvailable(std::string& why);

// Dialog units to pixels: large enough for the dialog font's text, and never
// smaller than the message core's own scale, so buttons stay easy to touch.
struct DialogScale {
  double x;
  double y;
};
DialogScale dialogScaleFor(const QFont& font);

// What the overlay shows over the program's screen.
struct OverlayState {
  bool hasFix = false;
  double speedKmh = -1.0;
  double course = -1.0;  // on the screen, degrees clockwise from up
  bool mapShown = false;
  double metresPerPixel = 0.0;
  int bottomMargin = 0;            // the status strip's height while it shows
  int markerX = -1, markerY = -1;  // the ring's centre; negative: the area's middle
  bool night = false;
  UnitSystem units = UnitSystem::Metric;
  bool operator==(const OverlayState&) const = default;
};
// A scale bar of a round length (1, 2 or 5 times a power of ten of the
// units' long or short unit) no longer than maxPixels; pixels 0 when there
// is no scale.
struct ScaleBar {
  double metres = 0.0;
  int pixels = 0;
  QString label;
};
ScaleBar scaleBarFor(double metresPerPixel, int maxPixels, UnitSystem units = UnitSystem::Metric);
// Draws the ring, the course arrow and the scale bar; returns the bar drawn.
ScaleBar paintOverlay(QPainter& painter, QSize area, const OverlayState& state);
// The status strip's text, the speed in `units`; `compact` for a strip too
// narrow for the whole of it.
QString statusStripText(const GpsStatus& status, const QDateTime& now, bool compact = false,
                        UnitSystem units = UnitSystem::Metric);
// The whole window's colours by night: dark grounds, dim warm text.
QPalette nightPalette();

// What the widgets tell the backend: a message for the program, or that a
// request was answered. The backend takes these; the widgets know no more of
// it.
class WidgetEvents {
 public:
  virtual void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void answered() = 0;
  // The window's new size becomes the screen's.
  virtual void screenResized(QSize size) = 0;

 protected:
  ~WidgetEvents() = default;
};

// The map area: the screen framebuffer as it was last presented, with the
// overlay over it.
class MapView : public QWidget {
 public:
  MapView(WidgetEvents& events, QSize area, QWidget* parent);
  // Stylus positions are held inside this area, which follows the window.
  void setArea(QSize area) { area_ = area; }
  // Keeps a copy of the screen; false when nothing changed since the last one.
  bool takeFrame(const BitmapObject& screen);
  // Repaints when what the overlay shows has changed.
  void setOverlay(const OverlayState& state);
  bool overlayShown() const { return overlayShown_; }
  const OverlayState& overlay() const { return overlay_; }
  const ScaleBar& scaleBar() const { return scaleBar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void postStylus(UINT message, WPARAM buttons, QPointF position);
  WidgetEvents& events_;
  QSize area_;
  void zoomSteps(int steps);
  std::vector<COLORREF> pixels_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  OverlayState overlay_;
  bool overlayShown_ = true;
  ScaleBar scaleBar_;
  int wheelTurn_ = 0;        // eighths of a degree not yet a whole notch
  double pinchScale_ = 1.0;  // since the last zoom step of a pinch
  bool altAlone_ = false;    // Alt is down and no other key came with it
};

// The program's one top-level window: the map area with the command bar laid
// over its top edge and the status strip over its bottom edge.
class MapWindow : public QWidget {
 public:
  MapWindow(WidgetEvents& events, QSize area);
  ~MapWindow() override;
  MapView* view() const { return view_; }
  QMenuBar* menuBar() const { return menuBar_; }
  QLabel* statusStrip() const { return strip_; }

  // Menu commands and the close button post to `target`.
  void buildMenuBar(const MenuTemplate& menu, HWND target);
  void addCloseButton(HWND target);
  void removeMenuBar();
  void showMenuBar(bool shown);
  void showStatusStrip(bool shown);
  void refreshStatus();
  // Full screen and back to a window (F11), to the place and size it had.
  void toggleFullScreen();
  void showFullScreenAsked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void layoutBars();
  void usePalette(bool night);
  void setCloseIcon();
  WidgetEvents& events_;
  MapView* view_;
  bool night_ = false;
  QPalette dayPalette_;  // the application's own, for the day
  // Full screen as last asked, whatever the window manager has made of it
  // so far, and the window's place and size to go back to.
  bool fullScreenAsked_ = false;
  QRect windowedGeometry_;
  QMenuBar* menuBar_ = nullptr;
  QToolButton* close_ = nullptr;  // the menu bar's close button
  QLabel* strip_;
  bool stripWanted_ = true;  // as the program last said
  QTimer clock_;
};

// A list box of a dialog: rows as tall as `rowHeight` at least, so a finger
// finds them; a tap selects, a double tap picks, the arrow keys move, and
// Enter goes on to the dialog's default button as OK. What the user does
// reaches the program through tapListEntry.
class ListBoxWidget : public QListWidget {
 public:
  ListBoxWidget(HWND list, int rowHeight, WidgetEvents& events, QWidget* parent);
  // Entries and selection again from the control: entries appended since
  // become new rows, a reset rebuilds them all.
  void sync();

 private:
  void userSelected();
  void userPicked(QListWidgetItem* item);
  int shownSelection() const;
  HWND list_;
  WidgetEvents& events_;
  unsigned shownResets_ = 0;
  bool built_ = false;
  bool syncing_ = false;
};

// A dialog of the message core shown as a Qt dialog: its controls are the
// core's child windows, its buttons post WM_COMMAND to it.
class DialogWidget : public QDialog {
 public:
  DialogWidget(HWND dialog, QWidget* parent, WidgetEvents& events);
  HWND handle() const { return dialog_; }
  // The widget standing for a control of the dialog (null if none).
  QWidget* control(int id) const;
  // Texts and place again from the window objects.
  void sync();
  void accept() override {}
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Control {
    HWND window;
    QWidget* widget;
  };
  void build();
  void place();
  void post(int id, HWND control);
  HWND dialog_;
  WidgetEvents& events_;
  DialogScale scale_;
  int extraHeight_ = 0;  // an OK row standing for the caption's OK button
  std::vector<Control> controls_;
  bool syncing_ = false;
};

// The open-file chooser: asks before creating a file, refuses a path the
// program's buffer cannot hold.
class ChooserWidget : public QFileDialog {
 public:
  ChooserWidget(FileChooserRequest& request, QWidget* parent);
  QMessageBox* question() const { return question_; }
  void accept() override;

 private:
  void ask(const QString& title, const QString& text, bool yesNo);
  void fitColumns();
  FileChooserRequest& request_;
  QPointer<QMessageBox> question_;
};

class QtBackend : public Backend, public WidgetEvents {
 public:
  QtBackend(const HostOptions& options, std::unique_ptr<QApplication> app, std::unique_ptr<Script> script,
            QSize area);
  ~QtBackend() override;

  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  Wait waitForInput(bool paintPending) override;
  void present(const BitmapObject& screen) override;
  void commandBarBuild(HWND bar, const MenuTemplate& menu) override;
  void commandBarAddClose(HWND bar) override;
  void commandBarShow(HWND bar, bool shown) override;
  void commandBarDestroy(HWND bar) override;
  void taskBarShow(bool shown) override;
  void messageBoxOpen(MessageBoxRequest& request) override;
  void messageBoxClose(MessageBoxRequest& request) override;
  void fileChooserOpen(FileChooserRequest& request) override;
  void fileChooserClose(FileChooserRequest& request) override;
  void dialogOpen(HWND dialog) override;
  void dialogChanged(HWND dialog) override;
  void dialogClose(HWND dialog) override;
  void wakeFromAnyThread() override;

  // From the widgets: a message for the program, or an answer to a request.
  void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void answered() override { woken(); }
  void screenResized(QSize size) override;

  // For tests and the host.
  MapWindow* window() const { return window_.get(); }
  QMessageBox* openMessageBox() const { return box_.get(); }
  ChooserWidget* openChooser() const { return chooser_.get(); }
  DialogWidget* dialogWidget(HWND dialog) const;
  long presents() const { return presents_; }
  double refreshRate() const { return refreshRate_; }
  bool scriptRunning() const { return scriptRunning_; }

 private:
  struct OpenDialog {
    HWND dialog;
    bool scripted = false;  // the script's answer drives it; otherwise the user does
    std::deque<DialogAction> actions;
    int idlePasses = 0;
    std::unique_ptr<DialogWidget> widget;
  };
  using Clock = std::chrono::steady_clock;

  void ensureShown();
  void woken();
  Clock::duration currentIdlePeriod() const;
  void showUserDialogs();
  QWidget* ownerWidget(HWND owner) const;
  OpenDialog* findDialog(HWND dialog);
  bool idleDue();
  // The start-up script's share of a wait: true with `wait` set when it did
  // something (ran a command, took an idle pass, answered a dialog).
  bool scriptStep(bool paintPending, Wait& wait);
  bool scriptDialogStep(OpenDialog& open, bool paintPending, Wait& wait);
  void stopScript(const std::string& error);

  std::unique_ptr<QApplication> app_;  // when the backend made it; goes last
  int width_;
  int height_;
  bool fullScreen_;
  double refreshRate_ = 60.0;
  Clock::duration idlePeriod_;
  Clock::time_point nextIdle_{};
  Clock::time_point lastChange_{};  // of the picture, or the last input
  QTimer wake_;
  bool activity_ = false;
  bool shown_ = false;
  long presents_ = 0;
  std::unique_ptr<MapWindow> window_;
  HWND bar_ = nullptr;

  std::unique_ptr<QMessageBox> box_;
  MessageBoxRequest* boxRequest_ = nullptr;
  std::unique_ptr<ChooserWidget> chooser_;
  std::vector<std::unique_ptr<OpenDialog>> dialogs_;

  std::unique_ptr<ScriptPlayer> player_;
  bool scriptRunning_ = false;
  int idleOwed_ = 0;
};
