/*
 * Provides whole-file helpers and a scratch folder for each test. writeFile writes to a part file
 * named with the process id, renames it over the target, and removes the part file on any failure.
 * readFile returns an empty string when the file cannot be opened. ScratchFolder builds its root
 * under the build folder from a name, the running test's suite and name, and the process id; it
 * empties that root on creation and removes it on destruction.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/utf8.h"

namespace fs = std::filesystem;

std::u16string widen(const std::string& utf8) { return utf8ToUtf16(utf8); }

bool writeFile(const std::string& path, const std::string& bytes) {
  // Adding the process id gives each process its own part file, for example "a.txt.part1234".
  const std::string part = path + ".part" + std::to_string(getpid());
  FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and a failed close alone also counts as not written.
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(part.c_str(), path.c_str()) == 0) return true;
  std::remove(part.c_str());
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ScratchFolder::ScratchFolder(const std::string& name) {
  std::string leaf = name;
  if (auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
    leaf += std::string("-") + test->test_suite_name() + "." + test->name();
  leaf += "-" + std::to_string(getpid());
  for (char& c : leaf)
    if (c == '/') c = '_';  // parameterised tests' names
  root_ = (fs::path(KESTRA_BINARY_DIR) / "test-files" / leaf).string();
  std::error_code ignored;
  // Removal errors are ignored, so leftovers of an earlier run are cleared and a missing folder is
  // not an error.
  fs::remove_all(root_, ignored);
  fs::create_directories(root_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchFolder::fresh(const std::string& name) const {
  const std::string dir = path(name);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  return dir;
}

bool ScratchFolder::exists(const std::string& name) const { return fs::exists(path(name)); }
