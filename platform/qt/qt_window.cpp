// The main window: the map area showing the screen framebuffer, the command
// bar as a menu bar over its top edge, the status strip over its bottom edge,
// and the keys, mouse and touch turned into the program's messages.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "platform/qt/qt_internal.h"
#include "platform/raster_internal.h"
#include "platform/windows_internal.h"

namespace {

constexpr LPARAM kAltDown = LPARAM(1) << 29;
constexpr LPARAM kRepeated = LPARAM(1) << 30;
constexpr WPARAM kLeftButton = 1;  // MK_LBUTTON

void addMenuItems(WidgetEvents& events, QWidget* menu, const MenuItemTemplate* items, int count,
                  HWND target) {
  for (int i = 0; i < count && items; ++i) {
    const MenuItemTemplate& item = items[i];
    QString text = QString::fromUtf16(item.text ? item.text : u"");
    if (item.popup) {
      auto* popup = new QMenu(text, menu);
      addMenuItems(events, popup, item.popup, item.popupCount, target);
      if (auto* bar = qobject_cast<QMenuBar*>(menu))
        bar->addMenu(popup);
      else
        static_cast<QMenu*>(menu)->addMenu(popup);
      continue;
    }
    auto* action = new QAction(text, menu);
    action->setData(int(item.id));
    const UINT id = item.id;
    QObject::connect(action, &QAction::triggered, action,
                     [&events, target, id] { events.post(target, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
    menu->addAction(action);
  }
}

}  // namespace

// ---------------------------------------------------------------- map view

MapView::MapView(WidgetEvents& events, QSize area, QWidget* parent)
    : QWidget(parent), events_(events), area_(area) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::StrongFocus);
  grabGesture(Qt::PinchGesture);
}

void MapView::setOverlay(const OverlayState& state) {
  if (state == overlay_) return;
  overlay_ = state;
  if (overlayShown_) update();
}

bool MapView::takeFrame(const BitmapObject& screen) {
  size_t count = screen.pixels.size();
  if (frameWidth_ == screen.width && frameHeight_ == screen.height && pixels_.size() == count &&
      std::memcmp(pixels_.data(), screen.pixels.data(), count * sizeof(COLORREF)) == 0)
    return false;
  pixels_ = screen.pixels;
  frameWidth_ = screen.width;
  frameHeight_ = screen.height;
  return true;
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A COLORREF 0x00BBGGRR lies in memory as the bytes R, G, B, 0: the pixels
  // are shown as they are.
  QImage frame(reinterpret_cast<const uchar*>(pixels_.data()), frameWidth_, frameHeight_,
               qsizetype(frameWidth_) * 4, QImage::Format_RGBX8888);
  if (!pixels_.empty()) painter.drawImage(0, 0, frame);
  if (width() > frameWidth_) painter.fillRect(frameWidth_, 0, width() - frameWidth_, height(), Qt::black);
  if (height() > frameHeight_)
    painter.fillRect(0, frameHeight_, frameWidth_, height() - frameHeight_, Qt::black);
  // Over the frame as it is, so the program's own pixels stay as it drew them.
  scaleBar_ = overlayShown_ && !pixels_.empty()
                  ? paintOverlay(painter, QSize(frameWidth_, frameHeight_), overlay_)
                  : ScaleBar{};
}

void MapView::zoomSteps(int steps) {
  if (steps) events_.post(mainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, steps * WHEEL_DELTA), 0);
}

void MapView::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 eighths of a degree; a touchpad sends it in pieces.
  wheelTurn_ += event->angleDelta().y();
  int notches = wheelTurn_ / WHEEL_DELTA;
  wheelTurn_ -= notches * WHEEL_DELTA;
  zoomSteps(notches);
  event->accept();
}

// Pinching: a touchpad's native zoom gesture, or two fingers on a touch screen.
// Each half again as large (or two thirds as small) is one zoom step.
bool MapView::event(QEvent* event) {
  auto stepPinch = [this](double factor) {
    pinchScale_ *= factor;
    while (pinchScale_ >= 1.5) {
      zoomSteps(1);
      pinchScale_ /= 2.0;
    }
    while (pinchScale_ > 0.0 && pinchScale_ <= 1.0 / 1.5) {
      zoomSteps(-1);
      pinchScale_ *= 2.0;
    }
  };
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::BeginNativeGesture) pinchScale_ = 1.0;
    if (gesture->gestureType() == Qt::ZoomNativeGesture) stepPinch(1.0 + gesture->value());
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->state() == Qt::GestureStarted) pinchScale_ = 1.0;
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) stepPinch(pinch->scaleFactor());
      gestures->accept(pinch);
    }
    return true;
  }
  return QWidget::event(event);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  postStylus(WM_LBUTTONDBLCLK, kLeftButton, event->position());
}

void MapView::keyReleaseEvent(QKeyEvent* event) {
  // Alt pressed and let go alone opens the platform's menu: the bars come back.
  if (event->key() == Qt::Key_Alt && !event->isAutoRepeat() && altAlone_)
    events_.post(mainWindow(), WM_SYSKEYUP, WPARAM(VK_MENU), 1 | kRepeated | (LPARAM(1) << 31));
  if (event->key() == Qt::Key_Alt) altAlone_ = false;
}

void MapView::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  altAlone_ = event->key() == Qt::Key_Alt;
  // The window's own keys: full screen, and the overlay on and off.
  if (event->key() == Qt::Key_F11 && !event->isAutoRepeat()) {
    if (auto* top = dynamic_cast<MapWindow*>(window())) top->toggleFullScreen();
    return;
  }
  if (event->key() == Qt::Key_O && !alt && !(event->modifiers() & Qt::ControlModifier)) {
    if (!event->isAutoRepeat()) {
      overlayShown_ = !overlayShown_;
      update();
    }
    return;
  }
  // F10 is the platform's menu key, a system key as Alt is.
  if (event->key() == Qt::Key_F10) {
    events_.post(mainWindow(), WM_SYSKEYDOWN, WPARAM(VK_F10), 1);
    return;
  }
  setKeyModifiers(event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
  HWND main = mainWindow();
  int key = virtualKeyFor(event->key());
  LPARAM flags = 1 | (event->isAutoRepeat() ? kRepeated : 0);
  if (!alt) {
    if (key) events_.post(main, WM_KEYDOWN, WPARAM(key), flags);
    return;
  }
  // With Alt held the key and its character travel as system messages, so the
  // accelerators (Alt with "/", Alt with F4) find them.
  if (key) events_.post(main, WM_SYSKEYDOWN, WPARAM(key), flags | kAltDown);
  QString text = event->text();
  char16_t character = 0;
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F)
    character = text[0].unicode();
  else if (event->key() >= 0x20 && event->key() < 0x7F)
    character = char16_t(QChar(event->key()).toLower().unicode());
  if (character) events_.post(main, WM_SYSCHAR, WPARAM(character), flags | kAltDown);
}

void MapView::postStylus(UINT message, WPARAM buttons, QPointF position) {
  // The stylus never leaves the screen: a drag past the edge stays on it.
  int x = std::clamp(int(position.x()), 0, std::max(area_.width() - 1, 0));
  int y = std::clamp(int(position.y()), 0, std::max(area_.height() - 1, 0));
  events_.post(mainWindow(), message, buttons, MAKELPARAM(x, y));
}

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  postStylus(WM_LBUTTONDOWN, kLeftButton, event->position());
}

// Only while pressed: a hovering mouse is no stylus on the glass.
void MapView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  postStylus(WM_MOUSEMOVE, kLeftButton, event->position());
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  // A right click is the mouse's long press.
  if (event->button() == Qt::RightButton) return postStylus(WM_RBUTTONUP, 0, event->position());
  if (event->button() != Qt::LeftButton) return;
  postStylus(WM_LBUTTONUP, 0, event->position());
}

// ---------------------------------------------------------------- main window

MapWindow::MapWindow(WidgetEvents& events, QSize area) : events_(events) {
  setObjectName(QStringLiteral("kestraWindow"));
  view_ = new MapView(events, area, this);
  view_->setObjectName(QStringLiteral("mapView"));
  setFocusProxy(view_);

  strip_ = new QLabel(this);
  strip_->setObjectName(QStringLiteral("statusStrip"));
  strip_->setAutoFillBackground(true);
  dayPalette_ = QApplication::palette();
  night_ = true;
  usePalette(false);
  strip_->setContentsMargins(6, 2, 6, 2);
  strip_->setFocusPolicy(Qt::NoFocus);

  clock_.setInterval(1000);
  QObject::connect(&clock_, &QTimer::timeout, strip_, [this] { refreshStatus(); });
  clock_.start();
  refreshStatus();
}

// The application's palette is the day's again for whatever comes next.
MapWindow::~MapWindow() { usePalette(false); }

void MapWindow::buildMenuBar(const MenuTemplate& menu, HWND target) {
  removeMenuBar();
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("commandBar"));
  menuBar_->setNativeMenuBar(false);  // over the map, never in a desktop's global menu
  addMenuItems(events_, menuBar_, menu.items, menu.count, target);
  menuBar_->hide();  // until the program shows it
  layoutBars();
}

void MapWindow::addCloseButton(HWND target) {
  if (!menuBar_) return;
  auto* close = new QToolButton(menuBar_);
  close->setObjectName(QStringLiteral("closeButton"));
  close_ = close;
  setCloseIcon();
  close->setToolTip(QStringLiteral("Close"));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  QObject::connect(close, &QToolButton::clicked, close,
                   [this, target] { events_.post(target, WM_CLOSE, 0, 0); });
  menuBar_->setCornerWidget(close, Qt::TopRightCorner);
  layoutBars();
}

void MapWindow::removeMenuBar() {
  delete menuBar_;
  menuBar_ = nullptr;
  close_ = nullptr;
}

// The style's close icon by day; by night a cross in the dim ink, since the
// style draws its own in a light grey whatever the palette.
void MapWindow::setCloseIcon() {
  if (!close_) return;
  if (!night_) {
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    return;
  }
  QPixmap cross(16, 16);
  cross.fill(Qt::transparent);
  QPainter painter(&cross);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(nightPalette().color(QPalette::ButtonText), 2.0));
  painter.drawLine(QPointF(4, 4), QPointF(12, 12));
  painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  painter.end();
  close_->setIcon(QIcon(cross));
}

void MapWindow::showMenuBar(bool shown) {
  if (!menuBar_) return;
  menuBar_->setVisible(shown);
  if (shown) menuBar_->raise();
  layoutBars();
}

void MapWindow::showStatusStrip(bool shown) {
  stripWanted_ = shown;
  strip_->setVisible(shown);
  refreshStatus();
  if (shown) strip_->raise();
}

void MapWindow::refreshStatus() {
  StatusProvider provider = currentStatusProvider();
  const GpsStatus status = provider ? provider() : GpsStatus{};
  // A word on the link shows the strip where the program hid it, until it goes.
  if (!stripWanted_ && strip_->isVisible() == status.notice.empty()) {
    strip_->setVisible(!status.notice.empty());
    if (strip_->isVisible()) strip_->raise();
  }
  OverlayState overlay;
  overlay.hasFix = status.hasFix;
  overlay.speedKmh = status.speedKmh;
  overlay.course = status.course;
  if (ViewStatusProvider viewProvider = currentViewStatusProvider()) {
    ViewStatus view = viewProvider();
    overlay.mapShown = view.mapShown;
    overlay.metresPerPixel = view.metresPerPixel;
    overlay.markerX = view.markerX;
    overlay.markerY = view.markerY;
    overlay.night = view.night;
    overlay.units = view.units;
    // The arrow points where the fix moves on the map, which a turned map
    // (a rotated sheet, or course up) turns.
    overlay.course = courseOnScreen(status.course, view);
  }
  usePalette(overlay.night);
  overlay.bottomMargin = strip_->isVisible() ? strip_->height() : 0;
  view_->setOverlay(overlay);
  if (!strip_->isVisible() && isVisible()) return;
  const QDateTime now = QDateTime::currentDateTime();
  QString text;
  if (provider) {
    text = statusStripText(status, now, false, overlay.units);
    if (strip_->fontMetrics().horizontalAdvance(text) > strip_->contentsRect().width())
      text = statusStripText(status, now, true, overlay.units);
  } else {
    text = now.toString(QStringLiteral("HH:mm"));
  }
  if (strip_->text() != text) strip_->setText(text);
}

// By night every widget of the program goes dark: the menu bar, the strip,
// dialogs, boxes and the file chooser all take the application's palette.
void MapWindow::usePalette(bool night) {
  if (night == night_) return;
  night_ = night;
  QApplication::setPalette(night ? nightPalette() : dayPalette_);
  setCloseIcon();
  QPalette strip = night ? nightPalette() : dayPalette_;
  strip.setColor(QPalette::Window, night ? QColor(20, 19, 18) : QColor(32, 32, 32));
  if (!night) strip.setColor(QPalette::WindowText, Qt::white);
  strip_->setPalette(strip);
}

void MapWindow::toggleFullScreen() {
  if (fullScreenAsked_ || isFullScreen()) {
    fullScreenAsked_ = false;
    showNormal();
    if (windowedGeometry_.isValid()) setGeometry(windowedGeometry_);
  } else {
    windowedGeometry_ = geometry();
    showFullScreenAsked();
  }
}

void MapWindow::showFullScreenAsked() {
  fullScreenAsked_ = true;
  showFullScreen();
  // A window manager makes the window full screen when it takes the request;
  // giving the window the screen's geometry at once would undo that, and with
  // it the size to come back to. Only where none has (no window manager), the
  // window is given the screen itself, a moment later.
  QTimer::singleShot(300, this, [this] {
    QScreen* display = screen();
    if (fullScreenAsked_ && display && geometry() != display->geometry()) setGeometry(display->geometry());
  });
}

void MapWindow::layoutBars() {
  view_->setGeometry(rect());
  if (menuBar_) {
    int h = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), h);
  }
  int h = strip_->sizeHint().height();
  strip_->setGeometry(0, height() - h, width(), h);
  strip_->raise();
  if (menuBar_) menuBar_->raise();
}

void MapWindow::resizeEvent(QResizeEvent*) {
  layoutBars();
  if (view_) view_->setArea(size());
  events_.screenResized(size());
}

// The window manager's close button asks the program, which decides.
void MapWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  events_.post(mainWindow(), WM_CLOSE, 0, 0);
}
