/*
 * Checks GPX files by running xmllint through a shell pipe. It validates against the GPX 1.1
 * schema kept in the source tree, and uses XPath queries to pull out the track points and count
 * the segments. Every path is wrapped for the shell before it is joined into a command.
 */
#include "tests/support/gpx_check.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Wraps the text in single quotes, and each quote inside is closed, escaped and reopened: a'b
// becomes 'a'\''b'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string commandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[65536];
  // Reads standard output in 64 KiB chunks until end of file.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int result = pclose(pipe);
  // -1 when popen failed or the child did not exit normally.
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

std::string gpxProblems(const std::string& path) {
  int status = 0;
  const std::string said =
      commandOutput("xmllint --noout --schema " + quoted(KESTRA_SOURCE_DIR "/tests/support/gpx-1.1.xsd") +
                        " " + quoted(path) + " 2>&1",
                    &status);
  // A nonzero status with no output still counts as a problem.
  return status == 0 ? "" : said.empty() ? "xmllint failed" : said;
}

std::vector<std::string> gpxPoints(const std::string& path) {
  const std::string all =
      commandOutput("xmllint --xpath \"//*[local-name()='trkpt']\" " + quoted(path) + " 2>/dev/null");
  std::vector<std::string> points;
  const std::string end = "</trkpt>";
  // Each piece runs from the "<trkpt" before an end tag through that "</trkpt>". local-name()
  // matches the points whatever their namespace.
  for (size_t at = 0, found; (found = all.find(end, at)) != std::string::npos; at = found + end.size()) {
    const size_t start = all.find("<trkpt", at);
    points.push_back(all.substr(start, found + end.size() - start));
  }
  return points;
}

int gpxSegments(const std::string& path) {
  // atoi gives 0 when xmllint prints nothing.
  return std::atoi(
      commandOutput("xmllint --xpath \"count(//*[local-name()='trkseg'])\" " + quoted(path) + " 2>/dev/null")
          .c_str());
}
