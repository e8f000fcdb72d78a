// The script language: every command, texts with escapes, and the errors.
#include <gtest/gtest.h>

#include "platform/script/script.h"
#include "tests/support/test_files.h"

namespace {

using Kind = ScriptCommand::Kind;

// The third argument is the folder that relative paths are joined to, as the screenshot case
// shows. An empty command comes back when none was parsed, so the caller's checks fail instead of
// indexing an empty vector.
ScriptCommand parseOne(const std::string& line) {
  Script script;
  std::string error;
  EXPECT_TRUE(parseScript(line, "t.kscript", "base", script, error)) << line << ": " << error;
  EXPECT_EQ(script.commands.size(), 1u) << line;
  return script.commands.empty() ? ScriptCommand{} : script.commands[0];
}

TEST(ScriptParse, EveryCommand) {
  struct Case {
    const char* line;
    Kind kind;
    int number, x, y;
  };
  // Commands without a number or a point expect zeros there. Tabs, extra blanks and a trailing #
  // comment are allowed, and the alt+ keys are matched without regard to case.
  const Case cases[] = {
      {"command 40003", Kind::Command, 40003, 0, 0},
      {"  command\t40002   # exit", Kind::Command, 40002, 0, 0},
      {"key 37", Kind::Key, 37, 0, 0},
      {"key alt+/", Kind::KeyAltSlash, 0, 0, 0},
      {"key Alt+f4", Kind::KeyAltF4, 0, 0, 0},
      {"pen down 10 20", Kind::PenDown, 0, 10, 20},
      {"pen move -5 300", Kind::PenMove, 0, -5, 300},
      {"pen up 0 0", Kind::PenUp, 0, 0, 0},
      {"close", Kind::Close, 0, 0, 0},
      {"idle 25", Kind::Idle, 25, 0, 0},
      {"port 3 fail", Kind::PortFail, 3, 0, 0},
      {"dump", Kind::Dump, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ScriptCommand got = parseOne(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.number, c.number) << c.line;
    EXPECT_EQ(got.x, c.x) << c.line;
    EXPECT_EQ(got.y, c.y) << c.line;
  }
}

TEST(ScriptParse, TextsPathsAndAnswers) {
  ScriptCommand read = parseOne(R"(port 0 read "$GPGGA,1*4F\r\n\x00\xfF\t\\\"")");
  EXPECT_EQ(read.kind, Kind::PortRead);
  // 11 characters, CR, LF, the zero byte, 0xFF, tab, backslash and quote make 18; the length is
  // given because the zero byte would otherwise end the string.
  EXPECT_EQ(read.bytes, std::string("$GPGGA,1*4F\r\n\0\xff\t\\\"", 18));

  ScriptCommand shot = parseOne("screenshot out/a.png");
  // path is joined to the base folder, while pathWritten keeps the text as written; an absolute
  // path stays as it is.
  EXPECT_EQ(shot.path, "base/out/a.png") << "paths are relative to the script's folder";
  EXPECT_EQ(shot.pathWritten, "out/a.png");
  EXPECT_EQ(parseOne("canvas /tmp/c.png").path, "/tmp/c.png");

  ScriptCommand cancel = parseOne("answer chooser cancel");
  EXPECT_TRUE(cancel.cancel);
  ScriptCommand named = parseOne(R"(answer chooser "cancel")");
  EXPECT_FALSE(named.cancel) << "a quoted cancel is a file name";
  EXPECT_EQ(named.path, "base/cancel");
  // Quotes let a path hold blanks and a # without starting a comment.
  EXPECT_EQ(parseOne(R"(answer chooser "my maps/home #1.bmp")").path, "base/my maps/home #1.bmp");

  // Actions follow the dialog number in order; the type action's two UTF-8 bytes become one é in
  // the UTF-16 text.
  ScriptCommand dialog = parseOne(R"(answer dialog 108 type 3 "Caf\xC3\xA9\r\nok" idle 2 press 1)");
  EXPECT_EQ(dialog.kind, Kind::AnswerDialog);
  EXPECT_EQ(dialog.number, 108);
  ASSERT_EQ(dialog.actions.size(), 3u);
  EXPECT_EQ(dialog.actions[0].kind, DialogAction::Kind::Type);
  EXPECT_EQ(dialog.actions[0].number, 3);
  EXPECT_EQ(dialog.actions[0].text, u"Café\r\nok");
  EXPECT_EQ(dialog.actions[1].kind, DialogAction::Kind::Idle);
  EXPECT_EQ(dialog.actions[1].number, 2);
  EXPECT_EQ(dialog.actions[2].kind, DialogAction::Kind::Press);
  EXPECT_TRUE(parseOne("answer dialog 103").actions.empty());

  // select and doubletap each take a list box identifier, then an entry counted from 0.
  ScriptCommand list = parseOne("answer dialog 120 select 1104 0 doubletap 1104 7");
  ASSERT_EQ(list.actions.size(), 2u);
  EXPECT_EQ(list.actions[0].kind, DialogAction::Kind::Select);
  EXPECT_EQ(list.actions[0].number, 1104);
  EXPECT_EQ(list.actions[0].entry, 0);
  EXPECT_EQ(list.actions[1].kind, DialogAction::Kind::DoubleTap);
  EXPECT_EQ(list.actions[1].entry, 7);
}

TEST(ScriptParse, CommentsBlankLinesAndLineEnds) {
  Script script;
  std::string error;
  ASSERT_TRUE(
      parseScript("#! args: --screen 320x240\r\n\r\n   \n# note\ncommand 1\r\nkey 38 # up\nclose\n# after\n",
                  "t", "", script, error))
      << error;
  ASSERT_EQ(script.commands.size(), 3u);
  EXPECT_EQ(script.commands[0].line, 5);
  EXPECT_EQ(script.commands[1].line, 6);
  EXPECT_EQ(script.commands[2].kind, Kind::Close);
  // The earlier three commands are gone afterwards, so parsing replaces the script's commands
  // rather than appending.
  EXPECT_TRUE(parseScript("", "t", "", script, error));
  EXPECT_TRUE(script.commands.empty());
}

// Every wrong line names the file and line and says what is wrong.
TEST(ScriptParse, ErrorsNameFileLineAndFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Messages here are matched anywhere in the error, and every error must also begin with the file
  // name, as checked below. The "idle\nidle -1" case shows that the first wrong line is the one
  // reported.
  const Case cases[] = {
      {"jump 3", "t.kscript:1: unknown command jump"},
      {"command", "t.kscript:1: command: missing command identifier"},
      {"command 70000", "command identifier must be a number from 0 to 65535, not 70000"},
      {"command 12x", "not 12x"},
      {"command \"1\"", "not 1"},
      {"command 1 2", "command: unexpected 2"},
      {"idle\nidle -1", "t.kscript:1: idle: missing"},
      {"idle 1\nidle -1", "t.kscript:2: idle: number of idle passes must be a number from 0"},
      {"key 256", "key: expected a virtual-key code (0 to 255), alt+/ or alt+F4, not 256"},
      {"key alt+x", "not alt+x"},
      {"pen press 1 2", "pen: expected down, move or up, not press"},
      {"pen down 1", "pen: missing y"},
      {"pen down 40000 1", "x must be a number from -32768 to 32767"},
      {"port 10 fail", "port number (0 to 9) must be a number"},
      {"port 1 read bytes", "port: expected the bytes in double quotes, not bytes"},
      {"port 1 write \"x\"", "port: expected read or fail, not write"},
      {"port 1 read \"abc", "text without its closing \""},
      {"port 1 read \"a\\qb\"", "unknown escape \\q"},
      {"port 1 read \"a\\x4\"", "\\x needs two hexadecimal digits"},
      {"port 1 read \"a\\xZZ\"", "\\x needs two hexadecimal digits"},
      {"port 1 read \"a\"b", "a blank must follow the closing \""},
      {"screenshot", "screenshot: missing file path"},
      {"screenshot \"\"", "screenshot: empty file path"},
      {"screenshot a\"b", "stray \" inside the word"},
      {"answer", "answer: missing chooser or dialog"},
      {"answer box 1", "answer: expected chooser or dialog, not box"},
      {"answer chooser", "answer: missing file path or cancel"},
      {"answer dialog x", "dialog identifier must be a number"},
      {"answer dialog 5 press", "button identifier"},
      {"answer dialog 5 type 3 text", "expected the text in double quotes, not text"},
      {"answer dialog 5 click 1",
       "answer dialog: expected press, type, select, doubletap or idle, not click"},
      {"answer dialog 5 select 3", "entry (counting from 0)"},
      {"answer dialog 5 select 3 -1", "entry (counting from 0)"},
      {"answer dialog 5 doubletap list 1", "list box identifier"},
      {"\"command\" 1", "a command starts with a word"},
      {"close\ncommand 1", "t.kscript:2: nothing runs after close"},
      {"dump\n\n\ndump now", "t.kscript:4: dump: unexpected now"},
      {std::string("command 1\0", 10), "zero byte"},
      {"command 1\rcommand 2\r", "t.kscript:1: the lines of this file end in a carriage return alone (CR)"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(parseScript(c.text, "t.kscript", "", script, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << "script: " << c.text << "\nerror: " << error;
    EXPECT_EQ(error.rfind("t.kscript:", 0), 0u) << error;
  }
}

TEST(ScriptParse, LoadReportsAnUnreadableFile) {
  Script script;
  std::string error;
  EXPECT_FALSE(loadScript("/nonexistent/x.kscript", script, error));
  EXPECT_EQ(error, "cannot read the script /nonexistent/x.kscript");
  // A folder is unreadable as a script too.
  EXPECT_FALSE(loadScript("/tmp", script, error));
}

// Files as editors and generators leave them: the message names the line
// that is wrong and says what is wrong with it; a byte-order mark is no
// command.
TEST(ScriptParse, LoadedFilesNameTheLineAndTheirLineEnds) {
  const ScratchFolder folder("script-files");
  // 1100 KiB, over the 1 MB line limit.
  const std::string longLine(1100 * 1024, 'x');
  std::string crAlone;
  while (crAlone.size() < 1100 * 1024) crAlone += "idle 1\r";
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: loads, its first command `command 1`
  } cases[] = {
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "command 1\r\nclose\n",
       ""},
      {"a long first line", longLine + "\ncommand 1\n", ":1: a line longer than 1 MB"},
      {"a long third line", "command 1\n# note\n" + longLine, ":3: a line longer than 1 MB"},
      {"CR line ends", "command 1\ridle 1\rclose\r",
       ":1: the lines of this file end in a carriage return alone"},
      {"CR line ends, over 1 MB", crAlone, ":1: the lines of this file end in a carriage return alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file.
    const std::string path = folder.path("case.kscript");
    ASSERT_TRUE(writeFile(path, c.text));
    Script script;
    std::string error;
    const bool loaded = loadScript(path, script, error);
    if (c.error.empty()) {
      ASSERT_TRUE(loaded) << error;
      ASSERT_FALSE(script.commands.empty());
      EXPECT_EQ(script.commands[0].kind, Kind::Command);
      EXPECT_EQ(script.commands[0].number, 1);
      // Parsing the raw text also skips the byte-order mark, not just loading the file.
      ASSERT_TRUE(parseScript(c.text, "t", "", script, error)) << error;
      EXPECT_EQ(script.commands[0].kind, Kind::Command);
    } else {
      EXPECT_FALSE(loaded);
      // The error names the full path, then the line number.
      EXPECT_NE(error.find(path + c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
