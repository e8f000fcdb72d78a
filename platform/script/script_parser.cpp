// The script language: a whole script is checked before anything runs, so a
// wrong line never leaves half a run behind it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "platform/script/script.h"
#include "platform/utf8.h"

namespace {

// Marks text written in double quotes, so a quoted "close" or "cancel" is never read as a keyword.
struct Token {
  std::string text;
  bool quoted = false;
};

// Carriage return counts as a blank, so a line ending in CR LF loses its CR here.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A carriage return with more of the line after it: the file's lines end in
// CR alone (as old Mac editors save them), so every line runs into the next.
bool endsLinesWithCrAlone(std::string_view line) {
  // A CR followed only by blanks is an ordinary CR LF ending: "idle 1\r" gives false, "idle
  // 1\rclose" gives true.
  const size_t cr = line.find('\r');
  return cr != std::string_view::npos && line.find_first_not_of(" \t\r", cr) != std::string_view::npos;
}
const char* const crAloneMessage =
    "the lines of this file end in a carriage return alone (CR); save it with LF or CR LF line ends";

// -1 for any character that is not a hexadecimal digit, which the \x escape checks for.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A `#` starts a comment only outside double quotes; inside them it is text. An empty pair of
// quotes gives an empty quoted token.
bool tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Token token;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          token.text += c;
          continue;
        }
        // A backslash at the very end of the line leaves the text unclosed, which the check below
        // reports.
        if (i >= line.size()) break;
        char e = line[i++];
        switch (e) {
          case 'r': token.text += '\r'; break;
          case 'n': token.text += '\n'; break;
          case 't': token.text += '\t'; break;
          case '\\': token.text += '\\'; break;
          case '"': token.text += '"'; break;
          case 'x': {
            // Exactly two digits are read: \x4A gives 4 × 16 + 10 = 74.
            int hi = i < line.size() ? hexDigit(line[i]) : -1;
            int lo = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
            if (hi < 0 || lo < 0) {
              error = "\\x needs two hexadecimal digits";
              return false;
            }
            token.text += char(hi * 16 + lo);
            i += 2;
            break;
          }
          default:
            error = std::string("unknown escape \\") + e + " (use \\r \\n \\t \\\\ \\\" or \\xHH)";
            return false;
        }
      }
      if (!closed) {
        error = "text without its closing \"";
        return false;
      }
      // A closing quote stuck to more text, as in "a"b, is refused.
      if (i < line.size() && !isBlank(line[i])) {
        error = "a blank must follow the closing \"";
        return false;
      }
    } else {
      while (i < line.size() && !isBlank(line[i])) {
        // A quote inside a bare word, as in ab"c, is refused.
        if (line[i] == '"') {
          error = "stray \" inside the word " + token.text;
          return false;
        }
        token.text += line[i++];
      }
    }
    out.push_back(std::move(token));
  }
  return true;
}

// Quoted text is never a number; from_chars takes a leading minus but no plus or blanks, and the
// whole token must be used, so "12x" fails, as does a value outside long.
bool toInt(const Token& token, long min, long max, int& value) {
  if (token.quoted) return false;
  const char* first = token.text.data();
  const char* last = first + token.text.size();
  long v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || v < min || v > max) return false;
  // Every caller's bounds lie within int, so the narrowing keeps the value.
  value = int(v);
  return true;
}

// ASCII letters only; other bytes pass through unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// An absolute path or an empty folder keeps the path as written; folder "tests" with "out.png"
// gives "tests/out.png".
std::string resolve(const std::string& folder, const std::string& path) {
  if (folder.empty() || (!path.empty() && path[0] == '/')) return path;
  return (std::filesystem::path(folder) / path).string();
}

// Reads the words of one line into a command.
class LineParser {
 public:
  LineParser(const std::vector<Token>& words, const std::string& folder) : words_(words), folder_(folder) {}

  // Requires at least one word, which LineTaker::take guarantees by returning before it on an
  // empty line.
  bool parse(ScriptCommand& c, std::string& error) {
    const std::string& name = words_[0].text;
    if (words_[0].quoted) return fail(error, "a command starts with a word, not a text");
    if (name == "command") {
      c.kind = ScriptCommand::Kind::Command;
      if (!number(1, 0, 65535, c.number, "command identifier", error)) return false;
      return end(2, error);
    }
    if (name == "key") {
      if (!need(1, "a virtual-key code (0 to 255), alt+/ or alt+F4", error)) return false;
      std::string key = lower(words_[1].text);
      // Compared in lower case, so "ALT+F4" is accepted; a quoted "alt+/" goes on to the number
      // check and fails there.
      if (!words_[1].quoted && key == "alt+/") {
        c.kind = ScriptCommand::Kind::KeyAltSlash;
      } else if (!words_[1].quoted && key == "alt+f4") {
        c.kind = ScriptCommand::Kind::KeyAltF4;
      } else {
        c.kind = ScriptCommand::Kind::Key;
        if (!toInt(words_[1], 0, 255, c.number))
          return fail(error,
                      "key: expected a virtual-key code (0 to 255), alt+/ or alt+F4, not " + words_[1].text);
      }
      return end(2, error);
    }
    if (name == "pen") {
      if (!need(1, "down, move or up", error)) return false;
      const std::string& what = words_[1].text;
      if (what == "down")
        c.kind = ScriptCommand::Kind::PenDown;
      else if (what == "move")
        c.kind = ScriptCommand::Kind::PenMove;
      else if (what == "up")
        c.kind = ScriptCommand::Kind::PenUp;
      else
        return fail(error, "pen: expected down, move or up, not " + what);
      // Coordinates are held to the signed 16-bit range, as each fills one half of MAKELPARAM.
      if (!number(2, -32768, 32767, c.x, "x", error) || !number(3, -32768, 32767, c.y, "y", error))
        return false;
      return end(4, error);
    }
    if (name == "close") {
      c.kind = ScriptCommand::Kind::Close;
      return end(1, error);
    }
    if (name == "idle") {
      c.kind = ScriptCommand::Kind::Idle;
      if (!number(1, 0, 1000000, c.number, "number of idle passes", error)) return false;
      return end(2, error);
    }
    if (name == "answer") return parseAnswer(c, error);
    if (name == "port") {
      // Ports are numbered 0 to 9.
      if (!number(1, 0, 9, c.number, "port number (0 to 9)", error)) return false;
      if (!need(2, "read or fail", error)) return false;
      if (words_[2].text == "fail" && !words_[2].quoted) {
        c.kind = ScriptCommand::Kind::PortFail;
        return end(3, error);
      }
      if (words_[2].text != "read" || words_[2].quoted)
        return fail(error, "port: expected read or fail, not " + words_[2].text);
      c.kind = ScriptCommand::Kind::PortRead;
      // The bytes must be quoted text, so \xHH escapes can give any byte.
      if (!text(3, c.bytes, "the bytes in double quotes", error)) return false;
      return end(4, error);
    }
    if (name == "screenshot" || name == "canvas") {
      c.kind = name == "screenshot" ? ScriptCommand::Kind::Screenshot : ScriptCommand::Kind::Canvas;
      if (!path(1, c, error)) return false;
      return end(2, error);
    }
    if (name == "dump") {
      c.kind = ScriptCommand::Kind::Dump;
      return end(1, error);
    }
    return fail(error, "unknown command " + name);
  }

 private:
  bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
  }

  // True when word i exists; otherwise the message names the command and what was missing.
  bool need(size_t i, const char* what, std::string& error) {
    if (i < words_.size()) return true;
    return fail(error, words_[0].text + ": missing " + what);
  }

  // A wrong value gives, for example, "idle: number of idle passes must be a number from 0 to
  // 1000000, not -1".
  bool number(size_t i, long min, long max, int& value, const char* what, std::string& error) {
    if (!need(i, what, error)) return false;
    if (toInt(words_[i], min, max, value)) return true;
    return fail(error, words_[0].text + ": " + what + " must be a number from " + std::to_string(min) +
                           " to " + std::to_string(max) + ", not " + words_[i].text);
  }

  bool text(size_t i, std::string& value, const char* what, std::string& error) {
    if (!need(i, what, error)) return false;
    if (!words_[i].quoted)
      return fail(error, words_[0].text + ": expected " + what + ", not " + words_[i].text);
    value = words_[i].text;
    return true;
  }

  // Quoted or bare, but empty text is refused; both the written form and the resolved path are
  // kept.
  bool path(size_t i, ScriptCommand& c, std::string& error) {
    if (!need(i, "file path", error)) return false;
    if (words_[i].text.empty()) return fail(error, words_[0].text + ": empty file path");
    c.pathWritten = words_[i].text;
    c.path = resolve(folder_, c.pathWritten);
    return true;
  }

  // count is how many words the command takes; an extra one is named, as "close now" gives "close:
  // unexpected now".
  bool end(size_t count, std::string& error) {
    if (words_.size() <= count) return true;
    return fail(error, words_[0].text + ": unexpected " + words_[count].text);
  }

  bool parseAnswer(ScriptCommand& c, std::string& error) {
    if (!need(1, "chooser or dialog", error)) return false;
    if (words_[1].text == "chooser" && !words_[1].quoted) {
      c.kind = ScriptCommand::Kind::AnswerChooser;
      if (!need(2, "file path or cancel", error)) return false;
      // Only the bare word cancels; a quoted "cancel" is taken as a file path.
      if (words_[2].text == "cancel" && !words_[2].quoted)
        c.cancel = true;
      else if (!path(2, c, error))
        return false;
      return end(3, error);
    }
    if (words_[1].text != "dialog" || words_[1].quoted)
      return fail(error, "answer: expected chooser or dialog, not " + words_[1].text);
    c.kind = ScriptCommand::Kind::AnswerDialog;
    if (!number(2, 0, 65535, c.number, "dialog identifier", error)) return false;
    // Each action moves i past the words it used; an answer with no actions is allowed.
    for (size_t i = 3; i < words_.size();) {
      DialogAction action;
      const Token& what = words_[i];
      if (what.quoted)
        return fail(error, "answer dialog: expected press, type, select, doubletap or idle, not \"" +
                               what.text + "\"");
      if (what.text == "press") {
        action.kind = DialogAction::Kind::Press;
        if (!number(i + 1, 0, 65535, action.number, "button identifier", error)) return false;
        i += 2;
      } else if (what.text == "type") {
        action.kind = DialogAction::Kind::Type;
        std::string utf8;
        if (!number(i + 1, 0, 65535, action.number, "control identifier", error) ||
            !text(i + 2, utf8, "the text in double quotes", error))
          return false;
        // Typed text is converted from UTF-8 to UTF-16 here, once, during parsing.
        action.text = utf8ToUtf16(utf8);
        i += 3;
      } else if (what.text == "select" || what.text == "doubletap") {
        action.kind = what.text == "select" ? DialogAction::Kind::Select : DialogAction::Kind::DoubleTap;
        if (!number(i + 1, 0, 65535, action.number, "list box identifier", error) ||
            !number(i + 2, 0, 1000000, action.entry, "entry (counting from 0)", error))
          return false;
        i += 3;
      } else if (what.text == "idle") {
        action.kind = DialogAction::Kind::Idle;
        if (!number(i + 1, 0, 1000000, action.number, "number of idle passes", error)) return false;
        i += 2;
      } else {
        return fail(error,
                    "answer dialog: expected press, type, select, doubletap or idle, not " + what.text);
      }
      c.actions.push_back(std::move(action));
    }
    return true;
  }

  const std::vector<Token>& words_;
  const std::string& folder_;
};

// A byte-order mark before the first command, as some Windows editors save
// UTF-8, is not part of it.
std::string_view withoutByteOrderMark(std::string_view text) {
  // Only applied to the first line, by LineTaker::take.
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// Takes a script line by line, so a file is checked as it is read.
class LineTaker {
 public:
  // The output is cleared first and then filled line by line, so after a failure it still holds
  // the lines taken before the wrong one.
  LineTaker(const std::string& fileName, const std::string& folder, Script& out, std::string& error)
      : fileName_(fileName), folder_(folder), out_(out), error_(error) {
    out_ = Script{};
    out_.fileName = fileName;
  }

  bool take(std::string_view line) {
    // The counter moves on for blank and comment lines too, so reported numbers match the file.
    if (++lineNumber_ == 1) line = withoutByteOrderMark(line);
    // A zero byte anywhere in the line refuses the whole script.
    if (line.find('\0') != std::string_view::npos)
      return report("a script is text; this line holds a zero byte");
    if (endsLinesWithCrAlone(line)) return report(crAloneMessage);
    std::vector<Token> words;
    std::string message;
    if (!tokenize(line, words, message)) return report(message);
    if (words.empty()) return true;
    // Only lines with commands are refused after close; blank and comment lines still pass.
    if (closed_) return report("nothing runs after close; remove this line or the close");
    ScriptCommand command;
    command.line = lineNumber_;
    if (!LineParser(words, folder_).parse(command, message)) return report(message);
    if (command.kind == ScriptCommand::Kind::Close) closed_ = true;
    // The line number is stamped on each dialog action after parsing, so its run-time errors point
    // at the answer's line.
    for (DialogAction& action : command.actions) action.line = lineNumber_;
    out_.commands.push_back(std::move(command));
    return true;
  }

  bool report(const std::string& message) { return reportAt(lineNumber_, message); }
  // About the line still being read, which has no number of its own yet.
  bool reportNext(const std::string& message) { return reportAt(lineNumber_ + 1, message); }

 private:
  const std::string& fileName_;
  const std::string& folder_;
  Script& out_;
  std::string& error_;
  bool reportAt(int line, const std::string& message) {
    error_ = fileName_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }

  int lineNumber_ = 0;
  bool closed_ = false;
};

}  // namespace

// Splits on LF alone, leaving any CR to the tokenizer as a blank.
bool parseScript(std::string_view text, const std::string& fileName, const std::string& folder, Script& out,
                 std::string& error) {
  LineTaker taker(fileName, folder, out, error);
  size_t start = 0;
  // Runs while start <= size, so the text after the last LF, even empty, is one more line:
  // "close\n" gives "close" and "".
  while (start <= text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    if (!taker.take(text.substr(start, stop - start))) return false;
    start = stop + 1;
  }
  return true;
}

// Streamed: a wrong line is found without reading what follows it. Opened
// without blocking and taken only when it is a regular file, so a FIFO or a
// device given as the script is refused at once.
bool loadScript(const std::string& path, Script& out, std::string& error) {
  // Far beyond any script a person or a generator writes; a longer file is a
  // wrong choice, refused before a byte of it is read.
  constexpr off_t scriptLimit = 64 * 1024 * 1024;
  // A line longer than this with no LF stops the read, so a binary or CR-only file is not buffered
  // whole.
  constexpr size_t lineLimit = 1024 * 1024;
  const std::string cannot = "cannot read the script " + path;
  // O_NONBLOCK keeps the open itself from waiting on a FIFO, which S_ISREG then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  // A failed open, a failed fstat and a file that is not regular all give the same message.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    error = cannot;
    return false;
  }
  if (st.st_size > scriptLimit) {
    close(fd);
    error = cannot + ": it is not a script (too large)";
    return false;
  }
  // A bare file name gives an empty folder, so its paths stay relative to the current directory.
  std::string folder = std::filesystem::path(path).parent_path().string();
  LineTaker taker(path, folder, out, error);
  std::string pending;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = cannot;
      ok = false;
      break;
    }
    if (n == 0) {
      // At end of file whatever follows the last LF is the final line, possibly empty, which take
      // accepts.
      ok = taker.take(pending);
      break;
    }
    pending.append(chunk, size_t(n));
    size_t start = 0;
    // Each complete line is handed over as soon as its LF arrives; start ends just past the last
    // one taken.
    for (size_t stop; ok && (stop = pending.find('\n', start)) != std::string::npos; start = stop + 1)
      ok = taker.take(std::string_view(pending).substr(start, stop - start));
    // The consumed lines are dropped, keeping only the unfinished line for the next chunk.
    pending.erase(0, start);
    // The unfinished line has not been counted yet, so it is reported with the next number; a
    // CR-only file looks like one long line and gets its own message.
    if (ok && pending.size() > lineLimit)
      ok = taker.reportNext(endsLinesWithCrAlone(pending) ? crAloneMessage
                                                          : "a line longer than 1 MB; a script is text");
    if (!ok) break;
  }
  close(fd);
  return ok;
}
