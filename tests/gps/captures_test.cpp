// Real receiver captures against reference positions: one sentence per read,
// and in reads of any length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "gps_test_support.h"

using namespace gpstest;

namespace {

// One row of a capture's .expected.tsv, describing the sentence on one line of the .nmea file.
struct Expected {
  int quality = 0;
  bool hasQuality = false;
  double latitude = 0, longitude = 0;
  bool checksumOk = false;
};

std::vector<std::string> splitTabs(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream in(row);
  std::string cell;
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  // getline does not return an empty cell after a trailing tab, so it is added here: "a\t" gives
  // "a" and "".
  if (!row.empty() && row.back() == '\t') cells.push_back("");
  return cells;
}

std::map<int, Expected> readExpected(const std::filesystem::path& path) {
  // Keyed by line number, so a repeated line number keeps its last row.
  std::map<int, Expected> rows;
  std::ifstream in(path);
  std::string row;
  std::getline(in, row);  // header
  while (std::getline(in, row)) {
    auto cells = splitTabs(row);
    // Rows with fewer than seven cells are skipped. The columns used are 0 for the line, 3 for the
    // quality (empty means none), 4 and 5 for the position, and 6 for the checksum flag.
    if (cells.size() < 7) continue;
    Expected e;
    e.hasQuality = !cells[3].empty();
    e.quality = e.hasQuality ? std::stoi(cells[3]) : 0;
    if (!cells[4].empty()) e.latitude = std::stod(cells[4]);
    if (!cells[5].empty()) e.longitude = std::stod(cells[5]);
    e.checksumOk = cells[6] == "1";
    rows[std::stoi(cells[0])] = e;
  }
  return rows;
}

TEST(Captures, EveryValidGgaWithAFixGivesTheReferencePosition) {
  const std::filesystem::path folder = std::filesystem::path(KESTRA_SOURCE_DIR) / "tests/gps/captures";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".nmea") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::path tsv = entry.path();
    tsv.replace_extension(".expected.tsv");
    const std::map<int, Expected> expected = readExpected(tsv);
    ASSERT_FALSE(expected.empty());

    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    startOnScriptPort();
    int lineNumber = 0;
    std::vector<std::pair<double, double>> references;
    // Each piece ends just after its CR LF and is fed in one read. A last piece without CR LF runs
    // to the end of the file.
    for (size_t start = 0; start < content.size();) {
      size_t end = content.find("\r\n", start);
      end = end == std::string::npos ? content.size() : end + 2;
      ++lineNumber;
      // The fix state is saved before the step so that lines with no expected row can be checked
      // to change nothing.
      const int hadFix = gpsFix.hasFix;
      const size_t placedBefore = placedFixes().size();
      step(content.substr(start, end - start));
      start = end;

      SCOPED_TRACE("line " + std::to_string(lineNumber));
      auto row = expected.find(lineNumber);
      if (row == expected.end()) {
        EXPECT_EQ(gpsFix.hasFix, hadFix);  // other sentences leave the fix as it was
        continue;
      }
      const Expected& e = row->second;
      if (!e.checksumOk) {
        // A broken GGA fails alone: a sentence after it on the line may pass.
        EXPECT_EQ(placedFixes().size(), placedBefore);
        EXPECT_EQ(narrow(nmeaReceiver.lastSentenceText).find("GGA"), std::string::npos);
        continue;
      }
      EXPECT_EQ(nmeaReceiver.checksumOk, 1);
      EXPECT_EQ(gpsFix.hasFix, e.quality > 0 ? 1 : 0);
      // Quality 0 means no fix, so that line gives no reference position.
      if (e.quality == 0) continue;
      references.push_back({e.latitude, e.longitude});
      EXPECT_NEAR(gpsFix.latitude, e.latitude, 1e-5);
      EXPECT_NEAR(gpsFix.longitude, e.longitude, 1e-5);
    }
    EXPECT_FALSE(references.empty());

    // The same bytes in reads of any length: every fix reaches the map, in order.
    startOnScriptPort();
    // The fixed seed makes the read lengths the same on every run.
    std::mt19937 random(11);
    for (size_t start = 0; start < content.size();) {
      // Each read is 1 to 200 bytes, cut short at the end of the content, so sentences are split
      // at many points across reads.
      const size_t length = std::min<size_t>(1 + random() % 200, content.size() - start);
      step(content.substr(start, length));
      start += length;
    }
    ASSERT_EQ(placedFixes().size(), references.size());
    for (size_t i = 0; i < references.size(); ++i) {
      EXPECT_NEAR(placedFixes()[i].first, references[i].first, 1e-5);
      EXPECT_NEAR(placedFixes()[i].second, references[i].second, 1e-5);
    }
    releasePort();
  }
  // A missing or renamed capture folder makes the loop run zero times, and this check then fails
  // the test.
  EXPECT_GE(files, 6);
}

}  // namespace
