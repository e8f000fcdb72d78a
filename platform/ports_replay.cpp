// `replay:FILE`: a simulated receiver playing a file in a loop, in real time,
// at the applied speed (speed / 10 bytes per second).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/port_table_internal.h"

namespace ports {
namespace {

// A serial driver keeps this much; older bytes are overrun.
constexpr double driverBuffer = 4096;

class ReplayPort : public Port {
 public:
  ReplayPort(int number, const std::string& device, int fd, uint64_t size)
      : Port(number, device), fd_(fd), size_(size), anchorTime_(Clock::now()), rate_(baudRate() / 10.0) {}
  ~ReplayPort() override { ::close(fd_); }

  BOOL read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (!buffer) return FALSE;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + readTimeout(toRead);
    cursor_ = std::max(cursor_, std::floor(produced(start) - driverBuffer));
    if (size_ == 0 || toRead == 0) {
      std::this_thread::sleep_until(deadline);
      return TRUE;
    }
    // The file is known, so the moment the next sentence ends can be worked
    // out; the read waits for it (or the time-out), then takes everything
    // already there, as a driver's buffer hands it over.
    SentenceWatch watch;
    DWORD wanted = 0;
    while (wanted < toRead && !watch.done()) watch.feed(byteAt(cursor_ + wanted++));
    const Clock::time_point ready = timeOf(cursor_ + wanted);
    const Clock::time_point until = std::max(start, std::min(ready, deadline));
    std::this_thread::sleep_until(until);
    const double there = std::floor(produced(until)) - cursor_;
    DWORD n = DWORD(std::clamp(there, 0.0, double(toRead)));
    if (ready <= deadline) n = std::max(n, wanted);
    auto* out = static_cast<unsigned char*>(buffer);
    for (DWORD i = 0; i < n; ++i) out[i] = byteAt(cursor_ + i);
    cursor_ += n;
    if (read) *read = n;
    return TRUE;
  }

  BOOL purge(DWORD flags) override {
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT))
      cursor_ = std::max(cursor_, std::floor(produced(Clock::now())));
    return TRUE;
  }

 protected:
  bool applySettings(const DCB& dcb) override {
    const Clock::time_point now = Clock::now();
    anchorPosition_ = produced(now);
    anchorTime_ = now;
    rate_ = dcb.BaudRate / 10.0;
    return true;
  }
  bool writeBytes(const void*, DWORD toWrite, DWORD* written) override {
    *written = toWrite;
    return true;
  }

 private:
  double produced(Clock::time_point t) const {
    return anchorPosition_ + std::chrono::duration<double>(t - anchorTime_).count() * rate_;
  }
  Clock::time_point timeOf(double position) const {
    return anchorTime_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>((position - anchorPosition_) / rate_));
  }
  // Streamed through a small window: a long recording costs no more memory
  // than a short one. Bytes the file no longer holds read as zero.
  unsigned char byteAt(double position) const {
    const uint64_t at = uint64_t(std::fmod(position, double(size_)));
    if (at < windowStart_ || at >= windowStart_ + windowBytes_) {
      windowStart_ = at;
      windowBytes_ = 0;
      ssize_t n;
      do n = pread(fd_, window_, sizeof window_, off_t(at));
      while (n < 0 && errno == EINTR);
      if (n > 0) windowBytes_ = size_t(n);
      if (windowBytes_ == 0) return 0;
    }
    return window_[at - windowStart_];
  }

  int fd_;
  uint64_t size_;
  mutable unsigned char window_[65536];
  mutable uint64_t windowStart_ = 0;
  mutable size_t windowBytes_ = 0;
  Clock::time_point anchorTime_;
  double anchorPosition_ = 0;
  double rate_;
  double cursor_ = 0;  // stream position of the next byte to read
};

}  // namespace

std::unique_ptr<Port> openReplayPort(int number, const std::string& device, const std::string& path) {
  // Without blocking, and regular files only: a FIFO would hang the start.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<ReplayPort>(number, device, fd, uint64_t(st.st_size));
}

}  // namespace ports
