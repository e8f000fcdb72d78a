// The real window's backend: Qt's events become the program's messages, idle
// paints are paced to the display, and boxes, dialogs and choosers are Qt's.
// A start-up script runs here as if the user gave its commands.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_internal.h"
#include "platform/raster_internal.h"
#include "platform/script/transcript.h"
#include "platform/windows_internal.h"

namespace {

// A still picture with the GPS stopped needs no paint at every refresh: after
// this long without a change idle paints come at the resting pace.
constexpr auto kSettleTime = std::chrono::seconds(1);
constexpr auto kRestingPeriod = std::chrono::milliseconds(200);
constexpr int kProgramIcon = 101;  // the module's icon, also the window's
// The smallest window the map, the bars and the boxes still fit in.
constexpr QSize kSmallestScreen(320, 240);

void say(const std::string& message) { std::fprintf(stderr, "kestra: %s\n", message.c_str()); }

// Qt ends the process when its platform plugin cannot reach the display (one
// that went away after the check, or an X server still resetting). Said as a
// missing display is, with the same status, instead of an abort.
void displayLost(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return;
  }
  const std::string reason = message.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
  say("cannot open the display (" + reason + "); use --headless --script FILE to run without one");
  std::fflush(stderr);
  std::_Exit(1);
}

std::string filterText(const FileChooserRequest& request) {
  std::string filter;
  for (auto& [text, pattern] : request.filters) {
    if (!filter.empty()) filter += '|';
    filter += utf16ToUtf8(text) + "|" + utf16ToUtf8(pattern);
  }
  return filter;
}

// A message box as wide as its caption needs, with room for the title bar's
// buttons; Qt sizes it by its text alone and the window manager cuts the caption.
void fitCaption(QMessageBox& box) {
  constexpr int titleBarButtons = 120;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  int wanted = QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(box.windowTitle()) +
               titleBarButtons;
  grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                1, grid->columnCount());
}

// Over the middle of the window it belongs to, wherever the window manager
// put that window; inside the screen.
void centreOver(QWidget& widget, QWidget* owner) {
  if (!owner) return;
  QRect area = owner->window()->frameGeometry();
  QRect box = widget.frameGeometry();
  QPoint topLeft = area.center() - QPoint(box.width() / 2, box.height() / 2);
  if (QScreen* screen = owner->window()->screen()) {
    QRect bounds = screen->availableGeometry();
    topLeft.setX(
        std::clamp(topLeft.x(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - box.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - box.height())));
  }
  widget.move(topLeft);
}

void writeChooserLine(const FileChooserRequest& request, const std::string& result) {
  if (!transcriptActive()) return;
  transcriptWrite("chooser " + transcriptQuote(utf16ToUtf8(request.title)) + " " +
                  transcriptQuote(filterText(request)) + " -> " + result);
}

}  // namespace

QtBackend::QtBackend(const HostOptions& options, std::unique_ptr<QApplication> app,
                     std::unique_ptr<Script> script, QSize area)
    : app_(std::move(app)),
      width_(area.width()),
      height_(area.height()),
      fullScreen_(options.windowWidth <= 0) {
  QScreen* screen = QGuiApplication::primaryScreen();
  double rate = screen ? screen->refreshRate() : 0.0;
  if (std::isfinite(rate) && rate >= 1.0 && rate <= 1000.0) refreshRate_ = rate;
  idlePeriod_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshRate_));
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  window_ = std::make_unique<MapWindow>(*this, area);
  if (script) {
    player_ = std::make_unique<ScriptPlayer>(std::move(*script));
    scriptRunning_ = true;
  }
}

QtBackend::~QtBackend() {
  if (player_ && player_->unusedAnswers())
    say(player_->fileName() + ": warning: " + std::to_string(player_->unusedAnswers()) +
        (player_->unusedAnswers() == 1 ? " answer was" : " answers were") + " never used");
  box_.reset();
  chooser_.reset();
  dialogs_.clear();
  window_.reset();
}

void QtBackend::ensureShown() {
  if (shown_) return;
  shown_ = true;
  HWND main = mainWindow();
  if (main) window_->setWindowTitle(QString::fromStdU16String(main->text));
  if (HICON icon = windowClassIcon(main); icon && icon->image.pixels) {
    QImage image(reinterpret_cast<const uchar*>(icon->image.pixels), icon->image.width, icon->image.height,
                 qsizetype(icon->image.width) * 4, QImage::Format_RGBX8888);
    window_->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
  }
  if (fullScreen_) {
    // Without a window manager to honour the full-screen request the window
    // still covers the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window_->setGeometry(screen->geometry());
    window_->showFullScreenAsked();
  } else {
    window_->setMinimumSize(kSmallestScreen);
    window_->resize(width_, height_);
    window_->show();
  }
  window_->activateWindow();
  window_->view()->setFocus();
}

void QtBackend::screenResized(QSize size) {
  size = size.expandedTo(kSmallestScreen);
  if (size.width() == width_ && size.height() == height_) return;
  width_ = size.width();
  height_ = size.height();
  resizeScreen(width_, height_);
  woken();
}

void QtBackend::post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PostMessageW(window, message, wParam, lParam)) woken();
}

void QtBackend::wakeFromAnyThread() {
  // Qt queues the call into the program thread's event loop, waking its wait.
  QMetaObject::invokeMethod(
      window_.get(), [this] { woken(); }, Qt::QueuedConnection);
}

void QtBackend::woken() {
  activity_ = true;
  lastChange_ = Clock::now();
  nextIdle_ = std::min(nextIdle_, lastChange_ + idlePeriod_);
}

QtBackend::Clock::duration QtBackend::currentIdlePeriod() const {
  if (Clock::now() - lastChange_ < kSettleTime) return idlePeriod_;
  StatusProvider provider = currentStatusProvider();
  if (provider && provider().running) return idlePeriod_;  // receive steps ride on the paints
  return std::max<Clock::duration>(idlePeriod_, kRestingPeriod);
}

// ---------------------------------------------------------------- waiting

bool QtBackend::idleDue() {
  Clock::time_point now = Clock::now();
  if (now < nextIdle_) return false;
  nextIdle_ = now + currentIdlePeriod();
  return true;
}

Backend::Wait QtBackend::waitForInput(bool paintPending) {
  ensureShown();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  showUserDialogs();
  window_->refreshStatus();
  if (activity_) {
    activity_ = false;
    return Wait::Input;
  }
  Wait wait = Wait::Input;
  if (scriptStep(paintPending, wait)) return wait;
  // The program's own timers (the receive step's, while the GPS runs).
  long long wakeIn = millisecondsToNextTimer();
  if (wakeIn == 0) return Wait::Input;
  if (paintPending) {
    if (idleDue()) return Wait::IdlePass;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(nextIdle_ - Clock::now()).count();
    wakeIn = wakeIn < 0 ? left : std::min<long long>(wakeIn, left);
  }
  if (wakeIn >= 0) wake_.start(int(std::max<long long>(wakeIn, 1)));
  // Sleeps until Qt has something: input, a timer, the next idle paint.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  wake_.stop();
  activity_ = false;
  return Wait::Input;
}

// ---------------------------------------------------------------- screen and bars

void QtBackend::present(const BitmapObject& screen) {
  ++presents_;
  ensureShown();
  // An unchanged screen (a still map) costs Qt nothing.
  if (window_->view()->takeFrame(screen)) {
    lastChange_ = Clock::now();
    window_->view()->update();
  }
}

void QtBackend::commandBarBuild(HWND bar, const MenuTemplate& menu) {
  bar_ = bar;
  window_->buildMenuBar(menu, bar->parent);
}

void QtBackend::commandBarAddClose(HWND bar) {
  if (bar == bar_) window_->addCloseButton(bar->parent);
}

void QtBackend::commandBarShow(HWND bar, bool shown) {
  if (bar == bar_) window_->showMenuBar(shown);
}

void QtBackend::commandBarDestroy(HWND bar) {
  if (bar != bar_) return;
  window_->removeMenuBar();
  bar_ = nullptr;
}

void QtBackend::taskBarShow(bool shown) { window_->showStatusStrip(shown); }

QWidget* QtBackend::ownerWidget(HWND owner) const {
  if (DialogWidget* dialog = dialogWidget(owner)) return dialog;
  // A box over a dialog stands over the innermost one.
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
    if ((*it)->widget && (*it)->widget->isVisible()) return (*it)->widget.get();
  return window_.get();
}

// ---------------------------------------------------------------- message boxes

void QtBackend::messageBoxOpen(MessageBoxRequest& request) {
  if (transcriptActive())
    transcriptWrite("msgbox " + transcriptQuote(utf16ToUtf8(request.caption)) + " " +
                    transcriptQuote(utf16ToUtf8(request.text)));
  // A start-up script runs unattended: its boxes are answered OK, and said.
  if (scriptRunning_) {
    say(player_->fileName() + ": answered OK: \"" + utf16ToUtf8(request.caption) + "\" \"" +
        utf16ToUtf8(request.text) + "\"");
    request.done = true;
    request.result = IDOK;
    return;
  }
  ensureShown();
  box_ = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromStdU16String(request.caption),
                                       QString::fromStdU16String(request.text), QMessageBox::Ok,
                                       ownerWidget(request.owner));
  box_->setObjectName(QStringLiteral("messageBox"));
  box_->setWindowModality(Qt::ApplicationModal);
  boxRequest_ = &request;
  QObject::connect(box_.get(), &QMessageBox::finished, box_.get(), [this] {
    if (!boxRequest_) return;
    boxRequest_->done = true;
    boxRequest_->result = IDOK;  // OK is its only answer, however it closes
    woken();
  });
  fitCaption(*box_);
  box_->show();
  centreOver(*box_, box_->parentWidget());
}

void QtBackend::messageBoxClose(MessageBoxRequest& request) {
  if (boxRequest_ != &request) return;
  boxRequest_ = nullptr;
  box_.reset();
}

// ---------------------------------------------------------------- file chooser

void QtBackend::fileChooserOpen(FileChooserRequest& request) {
  std::string written;
  if (scriptRunning_ && player_->takeChooserAnswer(request, written)) {
    bool fits = request.path.size() <= request.maxChars;
    writeChooserLine(request, request.accepted && fits ? written : "cancel");
    return;
  }
  ensureShown();
  chooser_ = std::make_unique<ChooserWidget>(request, ownerWidget(request.owner));
  QObject::connect(chooser_.get(), &QFileDialog::finished, chooser_.get(), [this, &request](int result) {
    request.done = true;
    request.accepted = result == QDialog::Accepted && !chooser_->selectedFiles().isEmpty();
    if (request.accepted) request.path = chooser_->selectedFiles().first().toStdU16String();
    writeChooserLine(request, request.accepted ? utf16ToUtf8(request.path) : "cancel");
    woken();
  });
  chooser_->show();
  centreOver(*chooser_, chooser_->parentWidget());
}

void QtBackend::fileChooserClose(FileChooserRequest&) { chooser_.reset(); }

// ---------------------------------------------------------------- dialogs

QtBackend::OpenDialog* QtBackend::findDialog(HWND dialog) {
  for (auto& open : dialogs_)
    if (open->dialog == dialog) return open.get();
  return nullptr;
}

DialogWidget* QtBackend::dialogWidget(HWND dialog) const {
  for (auto& open : dialogs_)
    if (open->dialog == dialog) return open->widget.get();
  return nullptr;
}

void QtBackend::dialogOpen(HWND dialog) {
  if (transcriptActive()) transcriptWrite("dialog " + std::to_string(dialog->resourceId) + " open");
  auto open = std::make_unique<OpenDialog>();
  open->dialog = dialog;
  if (scriptRunning_) open->scripted = player_->takeDialogAnswer(dialog->resourceId, open->actions);
  dialogs_.push_back(std::move(open));
}

void QtBackend::dialogChanged(HWND dialog) {
  if (DialogWidget* widget = dialogWidget(dialog)) widget->sync();
}

void QtBackend::dialogClose(HWND dialog) {
  if (transcriptActive())
    transcriptWrite("dialog " + std::to_string(dialog->resourceId) + " end " +
                    std::to_string(dialog->dialogResult));
  std::erase_if(dialogs_, [dialog](const auto& open) { return open->dialog == dialog; });
}

// Dialogs are shown once they wait for input, after WM_INITDIALOG placed them.
void QtBackend::showUserDialogs() {
  for (size_t i = 0; i < dialogs_.size(); ++i) {
    OpenDialog& open = *dialogs_[i];
    if (open.scripted || open.widget || !isWindow(open.dialog)) continue;
    QWidget* parent = i > 0 && dialogs_[i - 1]->widget ? static_cast<QWidget*>(dialogs_[i - 1]->widget.get())
                                                       : window_.get();
    open.widget = std::make_unique<DialogWidget>(open.dialog, parent, *this);
    open.widget->show();
    open.widget->raise();
    open.widget->activateWindow();
  }
}

// ---------------------------------------------------------------- start-up script

void QtBackend::stopScript(const std::string& error) {
  say(error + "; the rest of the script is skipped");
  scriptRunning_ = false;
  idleOwed_ = 0;
}

bool QtBackend::scriptStep(bool paintPending, Wait& wait) {
  if (!scriptRunning_) return false;
  if (HWND dialog = topModalDialog()) {
    OpenDialog* open = findDialog(dialog);
    return open && open->scripted && scriptDialogStep(*open, paintPending, wait);
  }
  if (box_ || chooser_) return false;  // the user has it
  if (idleOwed_ > 0) {
    if (!paintPending) {
      --idleOwed_;
      wait = Wait::Input;
      return true;
    }
    if (!idleDue()) return false;  // sleeps until it is
    --idleOwed_;
    wait = Wait::IdlePass;
    return true;
  }
  if (!player_->finished()) {
    std::string error;
    if (!player_->step(error)) stopScript(error);
    while (player_->takeIdlePass()) ++idleOwed_;
    wait = Wait::Input;
    return true;
  }
  // Every command has run and the queue is empty: from now on the user answers.
  scriptRunning_ = false;
  return false;
}

bool QtBackend::scriptDialogStep(OpenDialog& open, bool paintPending, Wait& wait) {
  wait = Wait::Input;
  if (open.idlePasses > 0) {
    if (paintPending && !idleDue()) return false;
    --open.idlePasses;
    wait = paintPending ? Wait::IdlePass : Wait::Input;
    return true;
  }
  if (open.actions.empty()) {
    open.scripted = false;  // the answer ran out: the user takes the dialog over
    return true;
  }
  DialogAction action = std::move(open.actions.front());
  open.actions.pop_front();
  std::string error;
  if (!player_->applyDialogAction(open.dialog, action, open.idlePasses, error)) {
    stopScript(error);
    open.actions.clear();
    open.scripted = false;
  }
  return true;
}

// ---------------------------------------------------------------- factory

std::unique_ptr<Backend> makeQtBackend(const HostOptions& options) {
  std::string why;
  if (!displayAvailable(why)) {
    say(why);
    return nullptr;
  }
  std::unique_ptr<Script> script;
  if (!options.scriptPath.empty()) {
    script = std::make_unique<Script>();
    if (!loadScript(options.scriptPath, *script, why)) {
      say(why);
      return nullptr;
    }
  }
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "kestra";
    static char* argv[] = {name, nullptr};
    const QtMessageHandler previous = qInstallMessageHandler(displayLost);
    app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("kestra"));
    // Qt takes the user's locale for everything; numbers in NMEA sentences and
    // in our files always have a decimal point, whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
  }
  QSize area(options.windowWidth, options.windowHeight);
  if (options.windowWidth <= 0 || options.windowHeight <= 0) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
      say("the display has no screen to open the window on");
      return nullptr;
    }
    area = screen->geometry().size();
  }
  return std::make_unique<QtBackend>(options, std::move(app), std::move(script), area);
}
