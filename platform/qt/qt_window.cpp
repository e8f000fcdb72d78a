// The main window: the map area showing the screen framebuffer, the command
// bar as a menu bar over its top edge, the status strip over its bottom edge,
// and the keys, mouse and touch turned into the program's messages.
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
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
  setFocusPolicy(Qt::StrongFocus);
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
}

void MapView::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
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
  QPalette palette = strip_->palette();
  palette.setColor(QPalette::Window, QColor(32, 32, 32));
  palette.setColor(QPalette::WindowText, Qt::white);
  strip_->setPalette(palette);
  strip_->setContentsMargins(6, 2, 6, 2);
  strip_->setFocusPolicy(Qt::NoFocus);

  clock_.setInterval(1000);
  QObject::connect(&clock_, &QTimer::timeout, strip_, [this] { refreshStatus(); });
  clock_.start();
  refreshStatus();
}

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
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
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
  if (!strip_->isVisible() && isVisible()) return;
  QString text = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
  if (provider) {
    QString port = status.port.empty() ? QStringLiteral("no port") : QString::fromStdString(status.port);
    if (!status.settings.empty()) port += QStringLiteral("  ") + QString::fromStdString(status.settings);
    text += QStringLiteral("    ") + port;
    text += status.running ? QStringLiteral("    GPS running") : QStringLiteral("    GPS stopped");
    text += status.hasFix ? QStringLiteral("    fix") : QStringLiteral("    no fix");
    if (!status.notice.empty()) text += QStringLiteral("    ") + QString::fromStdString(status.notice);
  }
  if (!statusNotice().empty()) text += QStringLiteral("    ") + QString::fromStdString(statusNotice());
  if (strip_->text() != text) strip_->setText(text);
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

void MapWindow::resizeEvent(QResizeEvent*) { layoutBars(); }

// The window manager's close button asks the program, which decides.
void MapWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  events_.post(mainWindow(), WM_CLOSE, 0, 0);
}
