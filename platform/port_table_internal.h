// The port objects behind the port table.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/kernel_object.h"

namespace ports {

using Clock = std::chrono::steady_clock;

// Watches a block grow byte by byte and tells when it ends a sentence: CR LF
// with "*" three bytes before. The "$" may have come in an earlier read.
class SentenceWatch {
 public:
  // Feeds the byte at the next index; true once the block holds a sentence.
  bool feed(unsigned char byte);
  bool done() const { return done_; }

 private:
  std::size_t index_ = 0;
  bool done_ = false;
  unsigned char last_[4] = {};  // the four bytes before this one, newest last
};

// Common to every kind: the settings record, the transcript lines, the
// table's bookkeeping.
class Port : public KernelObject {
 public:
  Port(int number, std::string device);
  ~Port() override;
  int number() const { return number_; }
  const std::string& device() const { return device_; }

  BOOL getCommState(DCB* dcb) override;
  BOOL setCommState(const DCB* dcb) override;
  BOOL write(const void* buffer, DWORD toWrite, DWORD* written) override;
  BOOL close() override;
  BOOL purge(DWORD) override { return TRUE; }

 protected:
  // Applies speed, data bits, parity and stop bits (already checked) to the device.
  virtual bool applySettings(const DCB&) { return true; }
  virtual bool writeBytes(const void* buffer, DWORD toWrite, DWORD* written) = 0;
  virtual void closeDevice() {}
  // A read waits at most the time its bytes take at the port's speed, and never
  // longer than readWait, so a silent receiver does not hold up the program.
  Clock::duration readTimeout(DWORD toRead) const;
  DWORD baudRate() const { return dcb_.BaudRate; }

  DCB dcb_;

 private:
  int number_;
  std::string device_;
  bool closed_ = false;
};

// How long a read on a device that has gone away waits, so the program does not spin.
constexpr auto goneWait = std::chrono::milliseconds(50);
constexpr auto readWait = std::chrono::milliseconds(50);

// Each returns null when the device cannot be opened.
std::unique_ptr<Port> openScriptPort(int number, const std::string& device);
std::unique_ptr<Port> openReplayPort(int number, const std::string& device, const std::string& path);
std::unique_ptr<Port> openSerialPort(int number, const std::string& device, const std::string& path);
std::unique_ptr<Port> openTcpPort(int number, const std::string& device, const std::string& address,
                                  bool gpsd);

// DCB flag bits that have a termios equivalent.
constexpr DWORD fBinary = 1u << 0;
constexpr DWORD fParity = 1u << 1;
constexpr DWORD fOutxCtsFlow = 1u << 2;
constexpr DWORD fOutX = 1u << 8;
constexpr DWORD fInX = 1u << 9;

// Speed, data bits, parity, stop bits and flow control of a DCB into termios;
// false for a speed the link does not offer.
bool termiosFromDcb(const DCB& dcb, termios& t);

// Used by the port table to keep one handle per port number.
bool portIsOpen(int number);

}  // namespace ports
