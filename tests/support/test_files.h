// Files for the tests: a scratch folder per test, whole-file write and read,
// and test paths widened for the program's calls.
#pragma once

#include <string>

// UTF-8 to UTF-16, as the program's calls take paths.
std::u16string widen(const std::string& utf8);

// Writes the whole file under a temporary name and renames it into place, so
// test programs running side by side never see half of it.
bool writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty if it cannot be read.
std::string readFile(const std::string& path);

// A fresh, empty folder of its own for each test and process (CTest runs
// test programs side by side), removed when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::u16string path16(const std::string& name) const { return widen(path(name)); }
  // An emptied folder inside, for a case that wants a clean start.
  std::string fresh(const std::string& name) const;

  bool write(const std::string& name, const std::string& bytes) const { return writeFile(path(name), bytes); }
  std::string read(const std::string& name) const { return readFile(path(name)); }
  bool exists(const std::string& name) const;

 private:
  std::string root_;
};
