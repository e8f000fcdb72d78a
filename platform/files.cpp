// Files over POSIX; "COMn:" names go to the port table.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "platform/kernel_object.h"
#include "platform/platform.h"
#include "platform/port_table.h"
#include "platform/utf8.h"

namespace {

// "COM0:" .. "COM9:" give 0 .. 9; any other name -1.
int portNumber(LPCWSTR name) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  if (upper(name[0]) != u'C' || upper(name[1]) != u'O' || upper(name[2]) != u'M') return -1;
  if (name[3] < u'0' || name[3] > u'9' || name[4] != u':' || name[5] != 0) return -1;
  return name[3] - u'0';
}

class FileObject;

// Files being written to a temporary name. Those still open when the program
// ends are closed then, so no temporary file is left behind.
std::set<FileObject*>& openReplacements();
void closeOpenReplacements();

class FileObject final : public KernelObject {
 public:
  FileObject(int fd, std::string target, std::string temp)
      : fd_(fd), target_(std::move(target)), temp_(std::move(temp)) {
    if (!temp_.empty()) openReplacements().insert(this);
  }
  ~FileObject() override { close(); }

  BOOL read(void* buffer, DWORD toRead, DWORD* done) override {
    DWORD got = 0;
    BOOL ok = TRUE;
    while (got < toRead) {
      const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + got, toRead - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = FALSE;
      if (n <= 0) break;
      got += DWORD(n);
    }
    *done = got;
    return ok;
  }

  BOOL write(const void* buffer, DWORD toWrite, DWORD* done) override {
    DWORD put = 0;
    while (put < toWrite) {
      const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + put, toWrite - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        *done = put;
        return FALSE;
      }
      put += DWORD(n);
    }
    *done = put;
    return TRUE;
  }

  DWORD seek(LONG distance, DWORD method) override {
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t at = lseek(fd_, off_t(distance), whence);
    return at < 0 || at >= off_t(INVALID_SET_FILE_POINTER) ? INVALID_SET_FILE_POINTER : DWORD(at);
  }

  BOOL flush() override { return !temp_.empty() || fdatasync(fd_) == 0; }

  BOOL setEnd() override {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd_, at) == 0;
  }

  DWORD size(DWORD* high) override {
    struct stat st;
    if (high) *high = 0;
    if (fstat(fd_, &st) != 0) return INVALID_FILE_SIZE;
    const uint64_t bytes = uint64_t(st.st_size);
    if (high)
      *high = DWORD(bytes >> 32);
    else if (bytes >= INVALID_FILE_SIZE)
      return INVALID_FILE_SIZE;
    return DWORD(bytes);
  }

  // A replacement takes the target's name only when every write succeeded
  // and the data reached the disk; otherwise the old file stays as it was.
  BOOL close() override {
    if (fd_ < 0) return TRUE;
    const int fd = fd_;
    fd_ = -1;
    if (temp_.empty()) return ::close(fd) == 0;
    openReplacements().erase(this);
    bool ok = !failed_ && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    return ok;
  }

 private:
  int fd_;
  std::string target_;
  std::string temp_;  // empty: written in place
  bool failed_ = false;
};

// Never destroyed: a handle may still be closed by a late static destructor.
std::set<FileObject*>& openReplacements() {
  static auto* files = [] {
    std::atexit(closeOpenReplacements);
    return new std::set<FileObject*>;
  }();
  return *files;
}

void closeOpenReplacements() {
  std::set<FileObject*>& files = openReplacements();
  while (!files.empty()) (*files.begin())->close();
}

// Opens a new file beside the target, so the final rename stays within one
// file system. Created with 0666 so the umask applies as to any new file.
int openTemporary(const std::string& target, int accessMode, std::string& temp) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
    const int fd = open(temp.c_str(), accessMode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!name) return INVALID_HANDLE_VALUE;
  const int port = portNumber(name);
  if (port >= 0) return portTableOpen(port);
  std::string path = utf16ToUtf8(name);
  if (path.empty()) return INVALID_HANDLE_VALUE;

  const bool wantRead = access & GENERIC_READ;
  const bool wantWrite = access & GENERIC_WRITE;
  const int accessMode = wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY;
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  // Only regular files: a FIFO, socket, device or folder given as a file
  // would block, never end or be replaced by the save. Devices are ports,
  // opened by the port table alone.
  if (exists && !S_ISREG(st.st_mode)) return INVALID_HANDLE_VALUE;

  constexpr int nonBlocking = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  std::string temp;
  switch (disposition) {
    case CREATE_ALWAYS: {
      // Replacing through a symbolic link replaces the file it points to.
      struct stat link;
      if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
          path = real;
          std::free(real);
        }
      }
      // A write-protected file stays protected, as if it were overwritten.
      if (exists && ::access(path.c_str(), W_OK) != 0) return INVALID_HANDLE_VALUE;
      fd = openTemporary(path, accessMode, temp);
      if (fd >= 0 && exists) fchmod(fd, st.st_mode & 07777);
      break;
    }
    // Non-blocking, so a FIFO swapped in after the test above cannot hang
    // the open; the test on the opened file then refuses it.
    case CREATE_NEW: fd = open(path.c_str(), accessMode | O_CREAT | O_EXCL | nonBlocking, 0666); break;
    case OPEN_ALWAYS: fd = open(path.c_str(), accessMode | O_CREAT | nonBlocking, 0666); break;
    case OPEN_EXISTING: fd = open(path.c_str(), accessMode | nonBlocking); break;
    default: return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    return INVALID_HANDLE_VALUE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  try {
    return new FileObject(fd, path, temp);
  } catch (const std::exception&) {
    ::close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    return INVALID_HANDLE_VALUE;
  }
}

namespace {
bool usable(HANDLE object) { return object && object != INVALID_HANDLE_VALUE; }
}  // namespace

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void*) {
  DWORD local = 0;
  DWORD* done = read ? read : &local;
  *done = 0;
  if (!usable(file) || (!buffer && toRead)) return FALSE;
  return file->read(buffer, toRead, done);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void*) {
  DWORD local = 0;
  DWORD* done = written ? written : &local;
  *done = 0;
  if (!usable(file) || (!buffer && toWrite)) return FALSE;
  return file->write(buffer, toWrite, done);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  if (high) *high = 0;
  if (!usable(file)) return INVALID_FILE_SIZE;
  return file->size(high);
}

BOOL CloseHandle(HANDLE object) {
  if (!usable(object)) return FALSE;
  const BOOL ok = object->close();
  delete object;
  return ok;
}

BOOL GetCommState(HANDLE port, DCB* dcb) { return usable(port) && dcb ? port->getCommState(dcb) : FALSE; }
BOOL SetCommState(HANDLE port, const DCB* dcb) {
  return usable(port) && dcb ? port->setCommState(dcb) : FALSE;
}
BOOL PurgeComm(HANDLE port, DWORD flags) { return usable(port) ? port->purge(flags) : FALSE; }

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  if (!usable(file) || (distanceHigh && *distanceHigh != (distance < 0 ? -1 : 0)) || method > FILE_END)
    return INVALID_SET_FILE_POINTER;
  return file->seek(distance, method);
}

BOOL FlushFileBuffers(HANDLE file) { return usable(file) ? file->flush() : FALSE; }

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A name's entry in its folder reaches the disk only with the folder's own flush.
bool flushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  if (!existing || !newName || portNumber(existing) >= 0 || portNumber(newName) >= 0) return FALSE;
  const std::string from = utf16ToUtf8(existing);
  const std::string to = utf16ToUtf8(newName);
  struct stat st;
  if (from.empty() || to.empty() || lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
  if (lstat(to.c_str(), &st) == 0 && (!(flags & MOVEFILE_REPLACE_EXISTING) || !S_ISREG(st.st_mode)))
    return FALSE;
  bool moved = false;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    moved = rename(from.c_str(), to.c_str()) == 0;
  } else {
    // A name made meanwhile is not taken either; file systems that cannot
    // promise that get the test above alone.
    moved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) moved = rename(from.c_str(), to.c_str()) == 0;
  }
  if (!moved) return FALSE;
  return !(flags & MOVEFILE_WRITE_THROUGH) || flushFolder(folderOf(to));
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  if (!existing || !newName || portNumber(existing) >= 0 || portNumber(newName) >= 0) return FALSE;
  const std::string from = utf16ToUtf8(existing);
  const std::string to = utf16ToUtf8(newName);
  if (from.empty() || to.empty()) return FALSE;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return FALSE;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return FALSE;
  }
  struct stat target;
  if (lstat(to.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    ::close(in);
    return FALSE;
  }
  const int out =
      open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), st.st_mode & 0666);
  if (out < 0) {
    ::close(in);
    return FALSE;
  }
  // The kernel copies without the data passing through here (and shares the
  // blocks where the file system can); plain reads and writes where it cannot.
  bool ok = true;
  for (off_t left = st.st_size; ok && left > 0;) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      char buffer[65536];
      for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        for (ssize_t put = 0; ok && put < got;) {
          const ssize_t done = ::write(out, buffer + put, size_t(got - put));
          if (done < 0 && errno == EINTR) continue;
          if (done <= 0) ok = false;
          put += done > 0 ? done : 0;
        }
      }
      break;
    }
    ok = false;
  }
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path || portNumber(path) >= 0) return FALSE;
  const std::string name = utf16ToUtf8(path);
  struct stat st;
  if (name.empty() || lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return unlink(name.c_str()) == 0;
}

BOOL SetEndOfFile(HANDLE file) { return file && file != INVALID_HANDLE_VALUE ? file->setEnd() : FALSE; }

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  if (!path) return FALSE;
  const std::string name = utf16ToUtf8(path);
  return !name.empty() && mkdir(name.c_str(), 0777) == 0;
}

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int folder, BOOL create) {
  if (!path || (folder != CSIDL_APPDATA && folder != CSIDL_PERSONAL)) return FALSE;
  // The XDG base directory variables, when they hold an absolute path.
  const char* variable = folder == CSIDL_APPDATA ? "XDG_STATE_HOME" : "XDG_DATA_HOME";
  const char* fallback = folder == CSIDL_APPDATA ? "/.local/state" : "/.local/share";
  std::string base;
  if (const char* set = std::getenv(variable); set && set[0] == '/') {
    base = set;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + fallback;
  } else {
    return FALSE;
  }
  const std::string own = base + "/kestra";
  if (create) {
    // Each missing folder on the way, private (0700) as the XDG base
    // directory rules ask.
    for (size_t at = 1; at != std::string::npos;) {
      at = own.find('/', at + 1);
      const std::string step = own.substr(0, at);
      if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return FALSE;
    }
    struct stat st;
    if (stat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
  }
  const std::u16string wide = utf8ToUtf16(own);
  if (wide.size() >= 260) return FALSE;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return TRUE;
}

FileImage::~FileImage() { LocalFree(data); }

bool readWholeFile(LPCWSTR path, FileImage& image, DWORD maxBytes) {
  LocalFree(image.data);
  image.data = nullptr;
  image.size = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  BYTE* data = nullptr;
  if (size != INVALID_FILE_SIZE && high == 0 && size <= maxBytes)
    data = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, SIZE_T(size) + 1));
  if (!data) {
    CloseHandle(file);
    return false;
  }
  DWORD read = 0;
  if (!ReadFile(file, data, size, &read, nullptr)) std::memset(data, 0, size);
  data[size] = 0;
  CloseHandle(file);
  image.data = data;
  image.size = size;
  return true;
}

namespace {

// The views made by mapWholeFile. A file that shrinks while it is mapped (cut
// short by another program, or a sparse file on a full tmpfs whose pages
// cannot be made) turns each read of a page it no longer has into SIGBUS;
// the guard below gives that page, and all after it, zero bytes instead and
// marks the view, so the reader ends as on a short file and the caller
// reports the file as bad. A fixed table, so the signal handler finds a view
// without taking a lock or allocating.
struct MappedView {
  std::atomic<uintptr_t> start{0};  // 0: a free slot
  std::atomic<size_t> length{0};
  std::atomic<bool> cut{false};
};
MappedView mappedViews[32];
struct sigaction previousBusAction;
uintptr_t pageMask = 0;

void zeroRestOfView(int, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MappedView& view : mappedViews) {
    const uintptr_t start = view.start.load();
    const size_t length = view.length.load();
    if (!start || at < start || at >= start + length) continue;
    const uintptr_t page = at & pageMask;
    if (mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      view.cut.store(true);
      return;  // the read is made again, on zeros
    }
  }
  // Not ours: whatever handled it before does, as if we were not here.
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    if (previousBusAction.sa_sigaction) return previousBusAction.sa_sigaction(SIGBUS, info, context);
  } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    return previousBusAction.sa_handler(SIGBUS);
  }
  sigaction(SIGBUS, &previousBusAction, nullptr);  // the read faults again and the default ends the program
}

bool guardMappedReads() {
  static const bool installed = [] {
    pageMask = ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    struct sigaction action {};
    action.sa_sigaction = zeroRestOfView;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &previousBusAction) == 0;
  }();
  return installed;
}

MappedView* findView(const void* view) {
  for (MappedView& slot : mappedViews)
    if (slot.start.load() && slot.start.load() == reinterpret_cast<uintptr_t>(view)) return &slot;
  return nullptr;
}

}  // namespace

BYTE* mapWholeFile(LPCWSTR path, DWORD* size, DWORD maxBytes) {
  if (size) *size = 0;
  if (!path || portNumber(path) >= 0 || !guardMappedReads()) return nullptr;
  MappedView* slot = nullptr;
  for (MappedView& free : mappedViews)
    if (!slot && !free.start.load()) slot = &free;
  if (!slot) return nullptr;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD bytes = GetFileSize(file, &high);
  const std::string name = utf16ToUtf8(path);
  CloseHandle(file);
  if (bytes == INVALID_FILE_SIZE || high != 0 || bytes > maxBytes) return nullptr;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != bytes) {
    ::close(fd);
    return nullptr;
  }
  // Anonymous zero pages first, one byte longer than the file, then the file
  // over their start: the byte after the data is always there and zero.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t length = (size_t(bytes) + 1 + page - 1) / page * page;
  void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  if (bytes > 0 && mmap(view, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    munmap(view, length);
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  slot->cut.store(false);
  slot->length.store(length);
  slot->start.store(reinterpret_cast<uintptr_t>(view));
  if (size) *size = bytes;
  return static_cast<BYTE*>(view);
}

bool mappedFileCutShort(const void* view) {
  const MappedView* slot = findView(view);
  return slot && slot->cut.load();
}

bool unmapWholeFile(const void* view) {
  MappedView* slot = view ? findView(view) : nullptr;
  if (!slot) return false;
  munmap(const_cast<void*>(view), slot->length.load());
  slot->start.store(0);
  slot->length.store(0);
  return true;
}

bool findFileIgnoringCase(LPCWSTR path, std::u16string& found) {
  const std::string wanted = utf16ToUtf8(path);
  struct stat info;
  if (::stat(wanted.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    found = path;
    return true;
  }
  auto folded = [](std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
  };
  const std::filesystem::path target(wanted);
  const std::string name = folded(target.filename().string());
  if (name.empty()) return false;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::error_code error;
  std::string best;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (folded(candidate) != name || !it->is_regular_file(error)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  if (best.empty()) return false;
  const std::string prefix = target.has_parent_path() ? (folder / best).string() : best;
  found = utf8ToUtf16(prefix);
  return true;
}
