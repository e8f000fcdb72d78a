// End-to-end runner: runs the whole program on one script, headless, and
// checks what it did.
//
//   e2e_runner KESTRA_EXE SCRIPT OUTDIR
//
// 1. OUTDIR is emptied (only if the runner made it, see the .e2e-out mark)
//    and gets a copy of SCRIPT and a link `fixtures` to the `fixtures` folder
//    beside SCRIPT, so scripts name their files `fixtures/...` and write
//    screenshots next to themselves.
// 2. Directives: lines at the very top of SCRIPT starting with `#!`:
//      #! args: --screen 320x240 --com 0=script   more host options ("..." groups)
//      #! exit: 0                                  expected exit status (default 0)
//      #! timeout: 60                              seconds before the run is killed (default 120)
// 3. The program runs in OUTDIR as
//      KESTRA_EXE --headless --script NAME.kscript --transcript NAME.transcript ARGS...
//    with its standard error kept in NAME.stderr (shown when a check fails)
//    and XDG_DATA_HOME at OUTDIR/data, so what it records is checked there.
// 4. Checks: the exit status; the transcript against NAME.expected beside
//    SCRIPT, line by line (a missing .expected fails and shows the transcript
//    to start one from); then NAME.checks beside SCRIPT if present, one check
//    a line, files relative to OUTDIR, `#` comments:
//      pixel FILE.png X Y RRGGBB          the pixel has this colour
//      pixel-not FILE.png X Y RRGGBB      the pixel has any other colour
//      count FILE.png RRGGBB MIN MAX      pixels of this colour, MIN to MAX of them
//      size FILE.png W H                  the picture's size
//      brightest FILE.png MAX             no colour channel of any pixel above MAX
//      same FILE.png OTHER.png            identical pixels
//      differ FILE.png OTHER.png          not identical pixels
//      exists FILE / missing FILE         a file was (not) written
//      contains FILE "TEXT"               the file holds TEXT (escapes \r \n \t \\ \" \xHH)
//      equals FILE OTHER                  byte for byte the same
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Directives {
  std::vector<std::string> args;
  int exitStatus = 0;
  int timeoutSeconds = 120;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Words separated by blanks; "..." groups a word, with the script's escapes.
bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\' || i >= text.size()) {
          word += c;
          continue;
        }
        char e = text[i++];
        switch (e) {
          case 'r': word += '\r'; break;
          case 'n': word += '\n'; break;
          case 't': word += '\t'; break;
          case 'x':
            if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
              error = "\\x needs two hexadecimal digits";
              return false;
            }
            word += char(std::stoi(text.substr(i, 2), nullptr, 16));
            i += 2;
            break;
          default: word += e; break;
        }
      }
      if (!closed) {
        error = "text without its closing \"";
        return false;
      }
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
    }
    words.push_back(word);
  }
  return true;
}

bool parseDirectives(const std::string& script, Directives& d, std::string& error) {
  for (const std::string& line : splitLines(script)) {
    if (line.rfind("#!", 0) != 0) break;
    std::string body = line.substr(2);
    size_t colon = body.find(':');
    std::string key = colon == std::string::npos ? "" : body.substr(0, colon);
    key.erase(0, key.find_first_not_of(" \t"));
    std::string value = colon == std::string::npos ? "" : body.substr(colon + 1);
    std::vector<std::string> words;
    if (!splitWords(value, words, error)) return false;
    if (key == "args") {
      d.args.insert(d.args.end(), words.begin(), words.end());
    } else if ((key == "exit" || key == "timeout") && words.size() == 1 &&
               words[0].find_first_not_of("0123456789") == std::string::npos && words[0].size() < 6) {
      (key == "exit" ? d.exitStatus : d.timeoutSeconds) = std::stoi(words[0]);
    } else {
      error = "unknown directive: " + line + " (args:, exit: N or timeout: N)";
      return false;
    }
  }
  return true;
}

// Empties OUTDIR, but only a folder that is empty or that the runner made.
bool prepareOutDir(const fs::path& out, std::string& error) {
  std::error_code ec;
  const fs::path mark = out / ".e2e-out";
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) {
      error = out.string() + " is not a folder";
      return false;
    }
    if (!fs::is_empty(out, ec) && !fs::exists(mark, ec)) {
      error = out.string() + " holds files the runner did not make; not emptying it";
      return false;
    }
    fs::remove_all(out, ec);
  }
  fs::create_directories(out, ec);
  if (ec) {
    error = "cannot make " + out.string() + ": " + ec.message();
    return false;
  }
  std::ofstream(mark) << "made by e2e_runner\n";
  return true;
}

// Runs the program; the exit status, or -1 (with `error`) on a signal,
// a time-out or a failure to start.
int runProgram(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& errFile,
               int timeout, std::string& error) {
  pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so a time-out ends whatever it started
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Recorded tracks and logs land beside the transcript, for the checks.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    if (!err) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      error = "waitpid failed";
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      error = "the program did not end within " + std::to_string(timeout) + " s; killed";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(status)) {
    error = "the program died of signal " + std::to_string(WTERMSIG(status)) + " (" +
            strsignal(WTERMSIG(status)) + ")";
    return -1;
  }
  return WEXITSTATUS(status);
}

// A line diff: common lines " ", expected only "-", transcript only "+".
void printDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  size_t n = expected.size(), m = actual.size();
  if (n * m > 4'000'000) {
    size_t i = 0;
    while (i < n && i < m && expected[i] == actual[i]) ++i;
    std::cerr << "first difference at line " << i + 1 << ":\n";
    std::cerr << "- " << (i < n ? expected[i] : "(end of expected)") << "\n";
    std::cerr << "+ " << (i < m ? actual[i] : "(end of transcript)") << "\n";
    return;
  }
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = expected[i] == actual[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      std::cerr << "  " << expected[i] << "\n";
      ++i;
      ++j;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      std::cerr << "- " << expected[i] << "   (expected line " << i + 1 << ")\n";
      ++i;
    } else {
      std::cerr << "+ " << actual[j] << "   (transcript line " << j + 1 << ")\n";
      ++j;
    }
  }
}

std::optional<Image> readPng(const fs::path& path, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = "cannot read " + path.string() + ": " + png.message;
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) {
    error = "cannot read " + path.string() + ": " + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = int(png.width);
  image.height = int(png.height);
  image.rgb.resize(size_t(png.width) * png.height);
  for (size_t k = 0; k < image.rgb.size(); ++k)
    image.rgb[k] = (uint32_t(buffer[3 * k]) << 16) | (uint32_t(buffer[3 * k + 1]) << 8) | buffer[3 * k + 2];
  return image;
}

bool parseColour(const std::string& text, uint32_t& colour) {
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  colour = uint32_t(std::stoul(text, nullptr, 16));
  return true;
}

bool parseInt(const std::string& text, long& value) {
  if (text.empty() || text.find_first_not_of("0123456789-") != std::string::npos || text.size() > 9)
    return false;
  value = std::stol(text);
  return true;
}

std::string hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", colour);
  return text;
}

class Checker {
 public:
  explicit Checker(fs::path out) : out_(std::move(out)) {}

  // False with `message` when the check fails or is malformed.
  bool check(const std::vector<std::string>& w, std::string& message) {
    const std::string& what = w[0];
    auto arity = [&](size_t n) {
      if (w.size() == n) return true;
      message = what + " takes " + std::to_string(n - 1) + " arguments";
      return false;
    };
    if (what == "pixel" || what == "pixel-not") {
      long x, y;
      uint32_t colour;
      if (!arity(5)) return false;
      if (!parseInt(w[2], x) || !parseInt(w[3], y) || !parseColour(w[4], colour)) {
        message = "expected " + what + " FILE X Y RRGGBB";
        return false;
      }
      const Image* image = load(w[1], message);
      if (!image) return false;
      if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        message = "(" + w[2] + ", " + w[3] + ") is outside the " + std::to_string(image->width) + "x" +
                  std::to_string(image->height) + " picture";
        return false;
      }
      uint32_t got = image->rgb[size_t(y) * image->width + x];
      if ((got == colour) == (what == "pixel")) return true;
      message = "pixel (" + w[2] + ", " + w[3] + ") is " + hex(got);
      return false;
    }
    if (what == "count") {
      long min, max;
      uint32_t colour;
      if (!arity(5)) return false;
      if (!parseColour(w[2], colour) || !parseInt(w[3], min) || !parseInt(w[4], max)) {
        message = "expected count FILE RRGGBB MIN MAX";
        return false;
      }
      const Image* image = load(w[1], message);
      if (!image) return false;
      long n = long(std::count(image->rgb.begin(), image->rgb.end(), colour));
      if (n >= min && n <= max) return true;
      message = std::to_string(n) + " pixels have colour " + w[2];
      return false;
    }
    if (what == "brightest") {
      long most;
      if (!arity(3)) return false;
      if (!parseInt(w[2], most)) {
        message = "expected brightest FILE MAX";
        return false;
      }
      const Image* image = load(w[1], message);
      if (!image) return false;
      long found = 0;
      for (uint32_t colour : image->rgb)
        found = std::max({found, long(colour >> 16), long((colour >> 8) & 0xFF), long(colour & 0xFF)});
      if (found <= most) return true;
      message = "a channel reaches " + std::to_string(found);
      return false;
    }
    if (what == "size") {
      long width, height;
      if (!arity(4)) return false;
      if (!parseInt(w[2], width) || !parseInt(w[3], height)) {
        message = "expected size FILE W H";
        return false;
      }
      const Image* image = load(w[1], message);
      if (!image) return false;
      if (image->width == width && image->height == height) return true;
      message = "the picture is " + std::to_string(image->width) + "x" + std::to_string(image->height);
      return false;
    }
    if (what == "same" || what == "differ") {
      if (!arity(3)) return false;
      const Image* a = load(w[1], message);
      const Image* b = a ? load(w[2], message) : nullptr;
      if (!a || !b) return false;
      bool same = a->width == b->width && a->height == b->height && a->rgb == b->rgb;
      if (same == (what == "same")) return true;
      message = same ? "the pictures are identical" : "the pictures differ";
      return false;
    }
    if (what == "exists" || what == "missing") {
      if (!arity(2)) return false;
      std::error_code ec;
      bool exists = fs::exists(out_ / w[1], ec);
      if (exists == (what == "exists")) return true;
      message = exists ? "the file exists" : "the file is missing";
      return false;
    }
    if (what == "contains" || what == "equals") {
      if (!arity(3)) return false;
      auto content = readFile(out_ / w[1]);
      if (!content) {
        message = "cannot read " + w[1];
        return false;
      }
      if (what == "contains") {
        if (content->find(w[2]) != std::string::npos) return true;
        message = "the file does not hold that text; it holds:\n" + *content;
        return false;
      }
      auto other = readFile(out_ / w[2]);
      if (!other) {
        message = "cannot read " + w[2];
        return false;
      }
      if (*content == *other) return true;
      message = "the files differ";
      return false;
    }
    message = "unknown check " + what;
    return false;
  }

 private:
  const Image* load(const std::string& name, std::string& message) {
    auto found = images_.find(name);
    if (found != images_.end()) return &found->second;
    auto image = readPng(out_ / name, message);
    if (!image) return nullptr;
    return &images_.emplace(name, std::move(*image)).first->second;
  }

  fs::path out_;
  std::map<std::string, Image> images_;
};

int usage() {
  std::cerr << "usage: e2e_runner KESTRA_EXE SCRIPT OUTDIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const fs::path exe = fs::absolute(argv[1]);
  const fs::path script = fs::absolute(argv[2]);
  const fs::path out = fs::absolute(argv[3]);
  const std::string name = script.stem().string();
  const fs::path sourceDir = script.parent_path();

  auto scriptText = readFile(script);
  if (!scriptText) {
    std::cerr << "cannot read " << script << "\n";
    return 2;
  }
  Directives directives;
  std::string error;
  if (!parseDirectives(*scriptText, directives, error)) {
    std::cerr << script.string() << ": " << error << "\n";
    return 2;
  }
  if (!prepareOutDir(out, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  std::error_code ec;
  fs::copy_file(script, out / script.filename(), ec);
  if (fs::is_directory(sourceDir / "fixtures"))
    fs::create_directory_symlink(sourceDir / "fixtures", out / "fixtures", ec);
  if (ec) {
    std::cerr << "cannot prepare " << out << ": " << ec.message() << "\n";
    return 2;
  }

  std::vector<std::string> command{exe.string(),   "--headless",
                                   "--script",     script.filename().string(),
                                   "--transcript", name + ".transcript"};
  command.insert(command.end(), directives.args.begin(), directives.args.end());
  const fs::path errFile = out / (name + ".stderr");
  int status = runProgram(command, out, errFile, directives.timeoutSeconds, error);

  bool ok = true;
  auto failure = [&](const std::string& message) {
    std::cerr << "FAIL " << name << ": " << message << "\n";
    ok = false;
  };
  if (status < 0)
    failure(error);
  else if (status != directives.exitStatus)
    failure("exit status " + std::to_string(status) + ", expected " + std::to_string(directives.exitStatus));

  std::vector<std::string> transcript = splitLines(readFile(out / (name + ".transcript")).value_or(""));
  auto expectedText = readFile(sourceDir / (name + ".expected"));
  if (!expectedText) {
    failure("no " + name + ".expected beside the script; the transcript was:");
    for (const std::string& line : transcript) std::cerr << line << "\n";
  } else if (std::vector<std::string> expected = splitLines(*expectedText); expected != transcript) {
    failure("the transcript differs from " + name + ".expected (- expected, + transcript):");
    printDiff(expected, transcript);
  }

  if (auto checks = readFile(sourceDir / (name + ".checks"))) {
    Checker checker(out);
    int lineNumber = 0;
    for (const std::string& line : splitLines(*checks)) {
      ++lineNumber;
      std::vector<std::string> words;
      std::string message;
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      if (!splitWords(line, words, message) || !checker.check(words, message))
        failure(name + ".checks:" + std::to_string(lineNumber) + ": " + line + ": " + message);
    }
  }

  if (!ok) {
    std::string errors = readFile(errFile).value_or("");
    if (!errors.empty()) std::cerr << "standard error of the program:\n" << errors;
    return 1;
  }
  std::cout << "PASS " << name << "\n";
  return 0;
}
