// `replay:FILE`: a simulated receiver playing a file in a loop, in real time,
// at the applied speed (speed / 10 bytes per second).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/port_table_internal.h"

namespace ports {
namespace {

// A serial driver keeps this much; older bytes are overrun.
constexpr double driverBuffer = 4096;

class ReplayPort : public Port {
 public:
  ReplayPort(int number, const std::string& device, std::string data)
      : Port(number, device), data_(std::move(data)), anchorTime_(Clock::now()), rate_(baudRate() / 10.0) {}

  BOOL read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (!buffer) return FALSE;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + readTimeout(toRead);
    cursor_ = std::max(cursor_, std::floor(produced(start) - driverBuffer));
    if (data_.empty() || toRead == 0) {
      std::this_thread::sleep_until(deadline);
      return TRUE;
    }
    // The file is known, so the moment the block is done can be worked out.
    SentenceWatch watch;
    DWORD wanted = 0;
    while (wanted < toRead && !watch.done()) watch.feed(byteAt(cursor_ + wanted++));
    const Clock::time_point ready = timeOf(cursor_ + wanted);
    DWORD n = wanted;
    if (ready > deadline) {
      std::this_thread::sleep_until(deadline);
      const double available = std::floor(produced(deadline)) - cursor_;
      n = DWORD(std::clamp(available, 0.0, double(wanted)));
    } else {
      std::this_thread::sleep_until(ready);
    }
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
  unsigned char byteAt(double position) const {
    return static_cast<unsigned char>(data_[size_t(std::fmod(position, double(data_.size())))]);
  }

  std::string data_;
  Clock::time_point anchorTime_;
  double anchorPosition_ = 0;
  double rate_;
  double cursor_ = 0;  // stream position of the next byte to read
};

}  // namespace

std::unique_ptr<Port> openReplayPort(int number, const std::string& device, const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return nullptr;
  return std::make_unique<ReplayPort>(number, device, std::move(data));
}

}  // namespace ports
