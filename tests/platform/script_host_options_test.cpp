// The host's command line.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "tests/support/test_files.h"

namespace {

std::string writeScript(const std::string& name, const std::string& text) {
  // Written into the test framework's temporary folder; a failed write is reported, but the path
  // is still returned.
  std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(writeFile(path, text));
  return path;
}

// Taken by value so each a.data() is a writable pointer into strings that live until the parse
// returns.
bool parse(std::vector<std::string> args, HostCommandLine& out, std::string& error) {
  // Element 0 is the program name, as a real argv would have.
  std::vector<char*> argv{const_cast<char*>("kestra")};
  for (auto& a : args) argv.push_back(a.data());
  return parseHostOptions(int(argv.size()), argv.data(), out, error);
}

TEST(HostOptions, GoodCommandLines) {
  HostCommandLine out;
  std::string error;
  // No arguments at all give the defaults below.
  ASSERT_TRUE(parse({}, out, error));
  EXPECT_FALSE(out.options.headless);
  EXPECT_EQ(out.options.screenWidth, 320);
  EXPECT_EQ(out.options.screenHeight, 240);
  EXPECT_EQ(out.options.windowWidth, 0);

  // The parser reads and checks the script, so a real file with a valid command is needed.
  std::string script = writeScript("host_good.kscript", "command 40003\n");
  // Mixes the "--opt value" and "--opt=value" forms, and gives --com three times for different
  // ports.
  ASSERT_TRUE(parse({"--headless", "--script", script, "--transcript=t.txt", "--screen", "640x480", "--com",
                     "0=script", "--com=3=/dev/ttyUSB1", "--com", "9=tcp:host:10110", "--window=800x600"},
                    out, error))
      << error;
  EXPECT_TRUE(out.options.headless);
  EXPECT_EQ(out.options.scriptPath, script);
  EXPECT_EQ(out.options.transcriptPath, "t.txt");
  EXPECT_EQ(out.options.screenWidth, 640);
  EXPECT_EQ(out.options.screenHeight, 480);
  EXPECT_EQ(out.options.windowWidth, 800);
  EXPECT_EQ(out.options.windowHeight, 600);
  EXPECT_EQ(out.options.comPorts,
            (std::map<int, std::string>{{0, "script"}, {3, "/dev/ttyUSB1"}, {9, "tcp:host:10110"}}));

  // These flags are only recorded in out for the caller to act on.
  ASSERT_TRUE(parse({"--help", "--version", "--list-ports"}, out, error));
  EXPECT_TRUE(out.help && out.version && out.listPorts);
  ASSERT_TRUE(parse({"-h"}, out, error));
  EXPECT_TRUE(out.help);
}

TEST(HostOptions, WrongOptionsSayWhatIsWrong) {
  std::string badScript = writeScript("host_bad.kscript", "command 1\nfly 2\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each expected message need only be a prefix of the real error, as the rfind(…, 0) check below
  // tests, so shorter entries check just the start of a longer message.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate (see --help)"},
      {{"map.bmp"}, "unexpected argument map.bmp (see --help)"},
      {{"--script"}, "--script needs a file name (see --help)"},
      {{"--script="}, "--script needs a file name (see --help)"},
      {{"--script", "a", "--script", "b"}, "--script is given twice (see --help)"},
      {{"--transcript", "a", "--transcript=b"}, "--transcript is given twice (see --help)"},
      {{"--screen", "320"},
       "--screen 320: expected WxH with each side from 1 to 16384, e.g. 320x240 (see --help)"},
      {{"--screen", "0x240"}, "--screen 0x240: expected WxH"},
      {{"--window", "800x-1"}, "--window 800x-1: expected WxH"},
      {{"--window", "800x600x2"}, "--window 800x600x2: expected WxH"},
      {{"--screen", "99999x1"}, "--screen 99999x1: expected WxH"},
      {{"--com", "10=/dev/ttyS0"}, "--com 10=/dev/ttyS0: expected N=DEVICE with N from 0 to 9"},
      {{"--com", "/dev/ttyS0"}, "--com /dev/ttyS0: expected N=DEVICE"},
      {{"--com", "1="}, "--com 1=: the device is missing"},
      {{"--com", "1=a", "--com", "1=b"}, "--com 1 is given twice"},
      {{"--com"}, "--com needs N=DEVICE"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--script", "/nonexistent/a.kscript"}, "cannot read the script /nonexistent/a.kscript"},
      {{"--headless", "--script", badScript}, badScript + ":2: unknown command fly"},
  };
  for (const Case& c : cases) {
    // Fresh results for each case, so nothing carries over.
    HostCommandLine out;
    std::string error;
    EXPECT_FALSE(parse(c.args, out, error)) << c.args[0];
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

TEST(HostOptions, UsageNamesEveryOption) {
  std::string usage = hostUsageText();
  // Each option must appear together with its argument placeholder.
  for (const char* option : {"--com N=DEVICE", "--list-ports", "--window WxH", "--headless", "--script FILE",
                             "--transcript FILE", "--screen WxH", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
