// The Linux host's options: what the handheld's drivers and registry decided.
#include <charconv>
#include <set>

#include "platform/host.h"
#include "platform/script/script.h"

namespace {

// The largest side accepted for --screen and --window, in pixels; parseSize applies it to both
// sides.
constexpr int kMaxScreenSide = 16384;

// Succeeds only when the whole text is a decimal int within [min, max], leaving value untouched
// otherwise: "320" gives 320, while "320x", "+5", " 5" and "" all fail because from_chars must
// consume every character.
bool parseInt(std::string_view text, int min, int max, int& value) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < min || v > max)
    return false;
  value = v;
  return true;
}

// Splits at the first 'x': "320x240" gives 320 by 240, while "320x240x2" fails because "240x2" is
// not wholly a number; width may already be written when height fails.
bool parseSize(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  std::string_view all(text);
  return parseInt(all.substr(0, x), 1, kMaxScreenSide, width) &&
         parseInt(all.substr(x + 1), 1, kMaxScreenSide, height);
}

}  // namespace

// Resets out first, so a reused HostCommandLine keeps nothing from an earlier call; seen holds the
// names that once() has accepted.
bool parseHostOptions(int argc, char** argv, HostCommandLine& out, std::string& error) {
  out = HostCommandLine{};
  std::set<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    // Only an argument beginning with "--" can carry "=value", so "-h=1" keeps its whole text as
    // name and ends as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        inlineValue = true;
      }
    }
    auto fail = [&](const std::string& message) {
      error = message + " (see --help)";
      return false;
    };
    // An inline value wins; otherwise the next argument is consumed and i advanced past it,
    // whatever it looks like, so "--script --headless" takes "--headless" as the file name.
    auto takeValue = [&](const char* what) {
      if (inlineValue) return true;
      if (i + 1 >= argc || !argv[i + 1]) {
        error = name + " needs " + what + " (see --help)";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // "--script=a" and "--script b" share the name "--script", so either spelling counts as the
    // one allowed use.
    auto once = [&]() {
      if (seen.insert(name).second) return true;
      error = name + " is given twice (see --help)";
      return false;
    };

    // These flags may repeat; each only sets a boolean.
    if (name == "--headless" || name == "--list-ports" || name == "--help" || name == "-h" ||
        name == "--version") {
      if (inlineValue) return fail(name + " takes no value");
      if (name == "--headless")
        out.options.headless = true;
      else if (name == "--list-ports")
        out.listPorts = true;
      else if (name == "--version")
        out.version = true;
      else
        out.help = true;
    } else if (name == "--script" || name == "--transcript") {
      if (!once() || !takeValue("a file name")) return false;
      // Catches "--script=", whose inline value is empty.
      if (value.empty()) return fail(name + " needs a file name");
      (name == "--script" ? out.options.scriptPath : out.options.transcriptPath) = value;
    } else if (name == "--screen" || name == "--window") {
      if (!once() || !takeValue("a size WxH, e.g. 320x240")) return false;
      int w = 0, h = 0;
      if (!parseSize(value, w, h))
        return fail(name + " " + value + ": expected WxH with each side from 1 to " +
                    std::to_string(kMaxScreenSide) + ", e.g. 320x240");
      if (name == "--screen") {
        out.options.screenWidth = w;
        out.options.screenHeight = h;
      } else {
        out.options.windowWidth = w;
        out.options.windowHeight = h;
      }
    } else if (name == "--map-memory") {
      if (!once() || !takeValue("a size in megabytes, e.g. 256")) return false;
      // 1 << 20 is 1048576 megabytes; parseInt writes mapMemoryMb only on success.
      if (!parseInt(value, 1, 1 << 20, out.options.mapMemoryMb))
        return fail("--map-memory " + value + ": expected megabytes from 1 to 1048576, e.g. 256");
    } else if (name == "--com") {
      // --com skips once(): it repeats for different ports, and a repeated port is caught by the
      // emplace below.
      if (!takeValue("N=DEVICE, e.g. 0=/dev/ttyUSB0")) return false;
      size_t equals = value.find('=');
      int port = 0;
      // The port is the text before the first '=': "0=/dev/ttyUSB0" gives port 0, "10=..." is out
      // of range; the device keeps any later '='.
      if (equals == std::string::npos || !parseInt(std::string_view(value).substr(0, equals), 0, 9, port))
        return fail("--com " + value + ": expected N=DEVICE with N from 0 to 9, e.g. 0=/dev/ttyUSB0");
      std::string device = value.substr(equals + 1);
      if (device.empty()) return fail("--com " + value + ": the device is missing");
      // emplace leaves the first device in place and reports false for a port already present.
      if (!out.options.comPorts.emplace(port, device).second)
        return fail("--com " + std::to_string(port) + " is given twice");
    } else if (!arg.empty() && arg[0] == '-') {
      return fail("unknown option " + arg);
    } else {
      return fail("unexpected argument " + arg);
    }
  }
  // A script that cannot run is a wrong option: nothing starts.
  if (!out.options.scriptPath.empty()) {
    // The loaded script is discarded here; loading only proves it parses, with loadScript filling
    // error when it does not.
    Script script;
    if (!loadScript(out.options.scriptPath, script, error)) return false;
  }
  return true;
}

std::string hostUsageText() {
  return "Usage: kestra [OPTION]...\n"
         "A moving map for a GPS receiver on a serial port.\n"
         "\n"
         "  --com N=DEVICE     port COMn is DEVICE (repeatable, N from 0 to 9); DEVICE is\n"
         "                     /dev/..., script, replay:FILE, tcp:HOST:PORT or gpsd:HOST:PORT\n"
         "  --list-ports       print the port table and exit\n"
         "  --window WxH       a window of that size instead of full screen\n"
         "  --headless         no display: input from --script, events to the transcript\n"
         "  --script FILE      run the commands of FILE (with a window: after start-up)\n"
         "  --transcript FILE  write the transcript to FILE (default: standard output)\n"
         "  --screen WxH       the headless screen size (default 320x240)\n"
         "  --map-memory MB    maps whose pixels take more are read by windows (default 256)\n"
         "  --help             print this help and exit\n"
         "  --version          print the version and exit\n";
}
