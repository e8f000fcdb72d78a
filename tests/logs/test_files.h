// A scratch folder for the tests' files, one per test and process (CTest runs
// tests side by side), removed when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The constructor removes any leftover folder of the same name before creating it, and the
// destructor removes it with everything written inside.
class TestFolder {
 public:
  explicit TestFolder(const std::string& name)
      : root_(std::filesystem::path(KESTRA_BINARY_DIR) / "test-files" / "logs" /
              (name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TestFolder() { std::filesystem::remove_all(root_); }

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  // Widens each byte to one UTF-16 unit, which gives the right path only while the path is ASCII.
  std::u16string path16(const std::string& name) const {
    std::string narrow = path(name);
    return std::u16string(narrow.begin(), narrow.end());
  }
  // Writes the bytes in binary mode so no line endings change; if the path cannot be opened,
  // nothing is written and no error is reported.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Returns the whole file as bytes; a file that cannot be opened gives an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }

 private:
  std::filesystem::path root_;
};
