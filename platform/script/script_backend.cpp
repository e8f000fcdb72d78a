// The headless backend: input comes from a script, every message box,
// dialog and chooser goes to the transcript.
#include <cstdio>

#include "platform/raster_internal.h"
#include "platform/script/script.h"
#include "platform/script/script_ports.h"
#include "platform/script/transcript.h"
#include "platform/windows_internal.h"

namespace {

// Bit 29 of lParam is the context code that marks Alt as held, which the system-key messages below
// carry.
constexpr LPARAM kAltDown = LPARAM(1) << 29;
constexpr WPARAM kLeftButton = 1;  // MK_LBUTTON

// Every error and warning, including the unused-answer warning, goes to standard error under the
// same prefix.
void reportError(const std::string& message) { std::fprintf(stderr, "kestra: %s\n", message.c_str()); }

}  // namespace

// ---------------------------------------------------------------- player

ScriptPlayer::ScriptPlayer(Script script) : script_(std::move(script)) {}

// The counter is set, not added to, by `idle N`; the backend drains it before it runs another
// command, so one idle never overlaps the next.
bool ScriptPlayer::takeIdlePass() {
  if (idlePasses_ <= 0) return false;
  --idlePasses_;
  return true;
}

// next_ moves on before the command runs, so a command that fails is not run again on a later
// call.
bool ScriptPlayer::step(std::string& error) {
  if (finished()) return true;
  const ScriptCommand& c = script_.commands[next_++];
  auto fail = [&](const std::string& message) {
    error = script_.fileName + ":" + std::to_string(c.line) + ": " + message;
    return false;
  };
  // Looked up for each command, since the main window may appear or go away while the script runs;
  // commands that only queue answers never need it.
  HWND main = mainWindow();
  // The only run-time failure for the message-posting commands is a missing main window.
  auto post = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    if (!main) return fail("there is no main window to send this to");
    PostMessageW(main, message, wParam, lParam);
    return true;
  };
  using Kind = ScriptCommand::Kind;
  switch (c.kind) {
    case Kind::Command: return post(WM_COMMAND, MAKEWPARAM(c.number, 0), 0);
    // An lParam of 1 is a repeat count of one.
    case Kind::Key: return post(WM_KEYDOWN, WPARAM(c.number), 1);
    case Kind::KeyAltSlash: return post(WM_SYSCHAR, '/', 1 | kAltDown);
    case Kind::KeyAltF4: return post(WM_SYSKEYDOWN, VK_F4, 1 | kAltDown);
    // The held state is recorded even if posting fails, so a later move still reports the left
    // button as down, as in a drag.
    case Kind::PenDown: penDown_ = true; return post(WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(c.x, c.y));
    case Kind::PenMove: return post(WM_MOUSEMOVE, penDown_ ? kLeftButton : 0, MAKELPARAM(c.x, c.y));
    case Kind::PenUp: penDown_ = false; return post(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    case Kind::Close: closed_ = true; return post(WM_CLOSE, 0, 0);
    // Only the owed count is stored; the backend takes one pass per wait through takeIdlePass.
    case Kind::Idle: idlePasses_ = c.number; return true;
    // Chooser answers are used strictly in the order they were written.
    case Kind::AnswerChooser: choosers_.push_back({c.cancel, c.path, c.pathWritten}); return true;
    // Dialog answers are matched by dialog identifier rather than taken in order.
    case Kind::AnswerDialog: dialogs_.push_back({c.number, c.actions}); return true;
    case Kind::PortRead: scriptPortQueueRead(c.number, c.bytes); return true;
    case Kind::PortFail: scriptPortQueueFail(c.number); return true;
    case Kind::Screenshot: {
      BitmapObject* screen = screenFramebuffer();
      if (!screen) return fail("there is no screen to write");
      if (!writeBitmapPng(screen, c.path)) return fail("cannot write " + c.path);
      return true;
    }
    case Kind::Canvas: {
      CanvasProvider provider = currentCanvasProvider();
      HBITMAP canvas = provider ? provider() : nullptr;
      if (!canvas) return fail("there is no map canvas to write");
      if (!writeBitmapPng(canvas, c.path)) return fail("cannot write " + c.path);
      return true;
    }
    case Kind::Dump: {
      DumpProvider provider = currentDumpProvider();
      if (!provider) return fail("this program has no state to dump");
      transcriptWrite("dump " + provider());
      return true;
    }
  }
  // Reached by no listed kind, since each case returns.
  return true;
}

// Takes the oldest answer whatever the chooser asks for; a cancel leaves request.path as it was.
bool ScriptPlayer::takeChooserAnswer(FileChooserRequest& request, std::string& pathWritten) {
  if (choosers_.empty()) return false;
  ChooserAnswer answer = std::move(choosers_.front());
  choosers_.pop_front();
  request.done = true;
  request.accepted = !answer.cancel;
  if (request.accepted) request.path = utf8ToUtf16(answer.path);
  pathWritten = answer.pathWritten;
  return true;
}

// The first queued answer for this identifier is used and removed, so two answers for one dialog
// serve its first and second openings.
bool ScriptPlayer::takeDialogAnswer(int dialogId, std::deque<DialogAction>& actions) {
  for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
    if (it->dialogId != dialogId) continue;
    actions.assign(it->actions.begin(), it->actions.end());
    dialogs_.erase(it);
    return true;
  }
  return false;
}

bool ScriptPlayer::applyDialogAction(HWND dialog, const DialogAction& action, int& idlePasses,
                                     std::string& error) const {
  switch (action.kind) {
    case DialogAction::Kind::Press:
      // The item handle goes in lParam even when dialogItem finds none, in which case it is null.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(action.number, 0),
                   LPARAM(dialogItem(dialog, action.number)));
      return true;
    case DialogAction::Kind::Type: {
      HWND item = dialogItem(dialog, action.number);
      // Typing needs an edit control; a button or list box with that number is refused just like a
      // missing item.
      if (!item || item->controlKind != DialogItemKind::Edit) {
        error = script_.fileName + ":" + std::to_string(action.line) + ": dialog " +
                std::to_string(dialog->resourceId) + " has no edit control " + std::to_string(action.number) +
                " to type into";
        return false;
      }
      setControlTextFromUser(item, action.text);
      dialogChangedNotice(item);
      return true;
    }
    case DialogAction::Kind::Select:
    case DialogAction::Kind::DoubleTap: {
      HWND item = dialogItem(dialog, action.number);
      const std::string where = script_.fileName + ":" + std::to_string(action.line) + ": dialog " +
                                std::to_string(dialog->resourceId);
      if (!item || item->controlKind != DialogItemKind::ListBox) {
        error = where + " has no list box " + std::to_string(action.number) + " to select in";
        return false;
      }
      // For a list box holding 3 entries and entry 5 the message reads "holds 3 entries (counted
      // from 0), so none is 5".
      if (!tapListEntry(item, action.entry, action.kind == DialogAction::Kind::DoubleTap)) {
        const size_t count = item->entries.size();
        error = where + ": list box " + std::to_string(action.number) + " holds " + std::to_string(count) +
                (count == 1 ? " entry" : " entries") + " (counted from 0), so none is " +
                std::to_string(action.entry);
        return false;
      }
      dialogChangedNotice(item);
      // The entry by its text too, so a transcript shows what the list offered.
      if (transcriptActive())
        transcriptWrite("dialog " + std::to_string(dialog->resourceId) +
                        (action.kind == DialogAction::Kind::Select ? " select " : " doubletap ") +
                        std::to_string(action.number) + " " + std::to_string(action.entry) + " " +
                        transcriptQuote(utf16ToUtf8(item->entries[size_t(action.entry)])));
      return true;
    }
    // Adds to the passes this dialog still owes, which dialogStep takes before its next action.
    case DialogAction::Kind::Idle: idlePasses += action.number; return true;
  }
  return true;
}

// ---------------------------------------------------------------- backend

namespace {

// Runs without a screen: it paints nowhere, answers each chooser and dialog from the script's
// queue, and writes each of them to the transcript.
class ScriptBackend : public Backend {
 public:
  ScriptBackend(Script script, int width, int height)
      : player_(std::move(script)), width_(width), height_(height) {}

  // Answers queued but never taken are only warned about: one chooser answer and one dialog answer
  // left over give "2 answers were never used".
  ~ScriptBackend() override {
    if (size_t unused = player_.unusedAnswers())
      reportError(player_.fileName() + ": warning: " + std::to_string(unused) +
                  (unused == 1 ? " answer was" : " answers were") + " never used");
  }

  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  // A run's clock moves only with its idle passes, so timed rules give the same transcript every time.
  DWORD tickCount() const override { return ticks_; }

  // Idle paints come only from `idle N`, so a run is the same every time.
  Wait waitForInput(bool) override {
    // After a failure every wait posts the quit again with code 2, so the run ends whatever the
    // program does next.
    if (failed_) {
      PostQuitMessage(2);
      return Wait::Input;
    }
    // While a modal dialog is open only its answer is played; script commands, including idle
    // passes owed to the main window, wait until it closes.
    if (HWND dialog = topModalDialog()) return dialogStep(dialog);
    if (player_.takeIdlePass()) {
      // Each pass moves the clock by 100 ticks, so `idle 5` puts GetTickCount 500 ahead.
      ticks_ += kIdleTicks;
      return Wait::IdlePass;
    }
    // One command per wait, so the messages it posted are handled before the next command runs.
    if (!player_.finished()) {
      std::string error;
      if (!player_.step(error)) fail(error);
      return Wait::Input;
    }
    // Once the script has run out, WM_CLOSE is sent once unless the script already closed; if the
    // loop asks for input again after that, the run fails.
    if (!closeSent_) {
      closeSent_ = true;
      HWND main = mainWindow();
      if (main && !player_.closedByScript()) PostMessageW(main, WM_CLOSE, 0, 0);
      return Wait::Input;
    }
    fail(player_.fileName() + ": the script has ended but the program did not quit after WM_CLOSE");
    return Wait::Input;
  }

  // Nothing is shown or built without a screen.
  void present(const BitmapObject&) override {}
  void commandBarBuild(HWND, const MenuTemplate&) override {}
  void commandBarAddClose(HWND) override {}
  void commandBarShow(HWND, bool) override {}
  void commandBarDestroy(HWND) override {}
  void taskBarShow(bool) override {}

  // Every message box is answered at once with IDOK.
  void messageBoxOpen(MessageBoxRequest& request) override {
    transcriptWrite("msgbox " + transcriptQuote(utf16ToUtf8(request.caption)) + " " +
                    transcriptQuote(utf16ToUtf8(request.text)));
    request.done = true;
    request.result = IDOK;
  }
  void messageBoxClose(MessageBoxRequest&) override {}

  // Filters are joined as text and pattern pairs with a bar between all parts, for example
  // "Maps|*.map|All|*.*".
  void fileChooserOpen(FileChooserRequest& request) override {
    std::string filter;
    for (auto& [text, pattern] : request.filters) {
      if (!filter.empty()) filter += '|';
      filter += utf16ToUtf8(text) + "|" + utf16ToUtf8(pattern);
    }
    std::string written;
    // Without a queued answer the chooser is cancelled.
    if (!player_.takeChooserAnswer(request, written)) {
      request.done = true;
      request.accepted = false;
    }
    // A path longer than the chooser allows is written as cancel in the transcript; the request
    // itself is not changed here.
    bool fits = request.path.size() <= request.maxChars;
    std::string result = request.accepted && fits ? written : "cancel";
    transcriptWrite("chooser " + transcriptQuote(utf16ToUtf8(request.title)) + " " + transcriptQuote(filter) +
                    " -> " + result);
  }
  void fileChooserClose(FileChooserRequest&) override {}

  void dialogOpen(HWND dialog) override {
    transcriptWrite("dialog " + std::to_string(dialog->resourceId) + " open");
    // The dialog starts with the actions of its queued answer, or none, which leads straight to
    // IDCANCEL in dialogStep.
    OpenDialog open{dialog, {}, 0, false};
    player_.takeDialogAnswer(dialog->resourceId, open.actions);
    open_.push_back(std::move(open));
  }
  void dialogChanged(HWND) override {}
  void dialogClose(HWND dialog) override {
    transcriptWrite("dialog " + std::to_string(dialog->resourceId) + " end " +
                    std::to_string(dialog->dialogResult));
    // Dropping the record means a later dialog with the same handle starts afresh.
    std::erase_if(open_, [dialog](const OpenDialog& d) { return d.dialog == dialog; });
  }

 private:
  struct OpenDialog {
    HWND dialog;
    std::deque<DialogAction> actions;
    int idlePasses;
    bool cancelSent;
  };

  // Reports, marks the run failed and asks the loop to quit with code 2; waitForInput then keeps
  // posting the quit.
  void fail(const std::string& error) {
    reportError(error);
    failed_ = true;
    PostQuitMessage(2);
  }

  // The answer of a dialog, one action per wait; when the answer runs out
  // and the dialog is still open it gets IDCANCEL, as one with no answer.
  Wait dialogStep(HWND dialog) {
    // A modal dialog that never passed through dialogOpen gets an empty record here and so is
    // cancelled.
    OpenDialog* open = nullptr;
    for (auto& d : open_)
      if (d.dialog == dialog) open = &d;
    if (!open) {
      open_.push_back(OpenDialog{dialog, {}, 0, false});
      // The pointer is taken after push_back, so a reallocation of the vector cannot leave it
      // dangling.
      open = &open_.back();
    }
    // Idle passes added by an `idle` action come before the dialog's next action.
    if (open->idlePasses > 0) {
      --open->idlePasses;
      ticks_ += kIdleTicks;
      return Wait::IdlePass;
    }
    if (!open->actions.empty()) {
      DialogAction action = std::move(open->actions.front());
      open->actions.pop_front();
      std::string error;
      // A failed action also ends the dialog with IDCANCEL, so the modal loop returns and the quit
      // can take effect.
      if (!player_.applyDialogAction(dialog, action, open->idlePasses, error)) {
        fail(error);
        EndDialog(dialog, IDCANCEL);
      }
      return Wait::Input;
    }
    // IDCANCEL is posted only once; if the dialog is still open on a later wait it is ended
    // directly with a report.
    if (!open->cancelSent) {
      open->cancelSent = true;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return Wait::Input;
    }
    reportError(player_.fileName() + ": dialog " + std::to_string(dialog->resourceId) +
                " stayed open after IDCANCEL; closing it");
    EndDialog(dialog, IDCANCEL);
    return Wait::Input;
  }

  ScriptPlayer player_;
  int width_;
  int height_;
  static constexpr DWORD kIdleTicks = 100;  // each idle pass stands for 100 ms
  DWORD ticks_ = 0;
  bool closeSent_ = false;
  bool failed_ = false;
  // Records of the dialogs open now, in the order they were opened.
  std::vector<OpenDialog> open_;
};

}  // namespace

std::unique_ptr<Backend> makeScriptBackend(Script script, int screenWidth, int screenHeight) {
  return std::make_unique<ScriptBackend>(std::move(script), screenWidth, screenHeight);
}

// An empty script path gives an empty script, so the run goes straight to sending WM_CLOSE.
std::unique_ptr<Backend> makeScriptBackend(const HostOptions& options, std::string& error) {
  Script script;
  // On a load failure `error` already holds the reason set by loadScript.
  if (!options.scriptPath.empty() && !loadScript(options.scriptPath, script, error)) return nullptr;
  return makeScriptBackend(std::move(script), options.screenWidth, options.screenHeight);
}
