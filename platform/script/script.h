// Scripts: the input of the headless backend, and start-up commands for a
// real window. One command a line, `#` starts a comment, words separated by
// blanks, texts in double quotes with \r \n \t \\ \" \xHH; paths relative to
// the script's folder.
//
//   command ID                      WM_COMMAND ID to the main window
//   key VK | key alt+/ | key alt+F4 WM_KEYDOWN VK; the two accelerator presses
//   pen down|move|up X Y            the three stylus messages
//   close                           WM_CLOSE to the main window; the script ends
//   idle N                          N idle passes (WM_PAINT if the main window needs it,
//                                   WM_TIMER of the timers then due), each 100 ms of the
//                                   headless GetTickCount
//   answer chooser PATH|cancel      the answer of the next file chooser
//   answer dialog ID ACTION...      for the next dialog ID, in order:
//                                   press N | type N "TEXT" | select N INDEX |
//                                   doubletap N INDEX | idle N
//                                   (INDEX: an entry of list box N, from 0)
//   port N read "BYTES" | port N fail
//   screenshot FILE | canvas FILE   the screen or the map canvas as PNG
//   dump                            the program state to the transcript
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/host.h"

struct DialogAction {
  enum class Kind { Press, Type, Select, DoubleTap, Idle };
  Kind kind = Kind::Press;
  int number = 0;  // button, edit control or list box, or idle passes
  int entry = 0;   // of the list box, from 0
  std::u16string text;
  int line = 0;  // of the answer, for messages
};

struct ScriptCommand {
  enum class Kind {
    Command,
    Key,
    KeyAltSlash,
    KeyAltF4,
    PenDown,
    PenMove,
    PenUp,
    Close,
    Idle,
    AnswerChooser,
    AnswerDialog,
    PortRead,
    PortFail,
    Screenshot,
    Canvas,
    Dump,
  };
  Kind kind = Kind::Command;
  int line = 0;
  int number = 0;           // command or key code, idle passes, dialog or port number
  int x = 0, y = 0;         // pen position
  bool cancel = false;      // answer chooser cancel
  std::string path;         // resolved against the script's folder
  std::string pathWritten;  // as written in the script
  std::string bytes;        // port read
  std::vector<DialogAction> actions;
};

struct Script {
  std::string fileName;  // for messages
  std::vector<ScriptCommand> commands;
};

// Parses a whole script; on the first wrong line returns false with
// "FILE:LINE: message" in `error`.
bool parseScript(std::string_view text, const std::string& fileName, const std::string& folder, Script& out,
                 std::string& error);
bool loadScript(const std::string& path, Script& out, std::string& error);

// Plays a script against the message core, one command at a time; holds the
// queued answers for choosers and dialogs. Shared by the headless backend and
// a real window running a start-up script.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(Script script);

  bool finished() const { return next_ >= script_.commands.size() || closed_; }
  bool closedByScript() const { return closed_; }
  // Runs the next command (queueing answers, posting messages, writing files).
  // False after a command failed at run time; the message is in `error`.
  bool step(std::string& error);
  // Idle passes still owed by `idle N`; takes one.
  bool takeIdlePass();

  // The answer queued for the next chooser, if any.
  bool takeChooserAnswer(FileChooserRequest& request, std::string& pathWritten);
  // The actions queued for the next dialog with this identifier, if any.
  bool takeDialogAnswer(int dialogId, std::deque<DialogAction>& actions);
  // Carries out one action of a dialog's answer: a press is posted as
  // WM_COMMAND, a text goes into its edit control, an entry of a list box is
  // tapped as by the user (the backend hears of both through dialogChanged),
  // idle passes add to `idlePasses`. False (with `error`) when the dialog has
  // no such edit control, list box or entry.
  bool applyDialogAction(HWND dialog, const DialogAction& action, int& idlePasses, std::string& error) const;
  size_t unusedAnswers() const { return choosers_.size() + dialogs_.size(); }
  const std::string& fileName() const { return script_.fileName; }

 private:
  struct ChooserAnswer {
    bool cancel;
    std::string path;
    std::string pathWritten;
  };
  struct DialogAnswer {
    int dialogId;
    std::vector<DialogAction> actions;
  };
  Script script_;
  size_t next_ = 0;
  bool closed_ = false;
  bool penDown_ = false;
  int idlePasses_ = 0;
  std::deque<ChooserAnswer> choosers_;
  std::deque<DialogAnswer> dialogs_;
};

// The headless backend; false (and `error`) when the script cannot be read.
std::unique_ptr<Backend> makeScriptBackend(const HostOptions& options, std::string& error);
// The same over a parsed script (tests).
std::unique_ptr<Backend> makeScriptBackend(Script script, int screenWidth, int screenHeight);
