// What every kind of port shares: the settings record, the transcript lines
// and the set of ports open.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "platform/port_table_internal.h"
#include "platform/script/transcript.h"

namespace ports {

// A function-local static is built on first call, so the set exists before the first Port
// constructor adds itself to it.
std::set<Port*>& openPorts() {
  static std::set<Port*> open;
  return open;
}

std::string portLine(int number, const std::string& rest) {
  return "port " + std::to_string(number) + " " + rest;
}

void record(const std::string& line) {
  if (transcriptActive()) transcriptWrite(line);
}

bool SentenceWatch::feed(unsigned char byte) {
  // The check runs only while done_ is false, so once a sentence end is seen it stays seen. index_
  // >= 4 makes sure all four compared bytes were fed to this watch and are not the zero fill.
  if (!done_) {
    // index_ - 1 is the CR; it must be at 3 or later with "*" three before it.
    if (byte == 10 && index_ >= 4 && last_[3] == 13 && last_[0] == '*') done_ = true;
  }
  // The window shifts after the check, so last_ holds the four bytes before the byte being tested.
  // For "*4F\r\n", when the LF arrives last_ is "*4F\r" and feed returns true.
  std::memmove(last_, last_ + 1, 3);
  last_[3] = byte;
  ++index_;
  return done_;
}

// Every port starts at 4800 baud, 8 data bits, no parity and one stop bit, and adds itself to the
// open set. It stays in that set until destroyed, even after close.
Port::Port(int number, std::string device) : number_(number), device_(std::move(device)) {
  dcb_ = DCB{};
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = 4800;
  dcb_.flags = 1;  // binary
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
  openPorts().insert(this);
}

Port::~Port() { openPorts().erase(this); }

BOOL Port::getCommState(DCB* dcb) {
  if (!dcb) return FALSE;
  *dcb = dcb_;
  return TRUE;
}

// Each field is checked before the device sees it, and dcb_ changes only after applySettings
// succeeds, so a rejected call leaves the stored record as it was.
BOOL Port::setCommState(const DCB* dcb) {
  if (!dcb || closed_) return FALSE;
  static const DWORD speeds[] = {4800, 9600, 19200, 38400, 57600, 115200};
  if (std::find(std::begin(speeds), std::end(speeds), dcb->BaudRate) == std::end(speeds)) return FALSE;
  if (dcb->ByteSize != 7 && dcb->ByteSize != 8) return FALSE;
  if (dcb->Parity > EVENPARITY) return FALSE;
  if (dcb->StopBits != ONESTOPBIT && dcb->StopBits != 2) return FALSE;
  if (!applySettings(*dcb)) return FALSE;
  dcb_ = *dcb;
  const char parity = dcb->Parity == ODDPARITY ? 'O' : dcb->Parity == EVENPARITY ? 'E' : 'N';
  record(portLine(number_, "config " + std::to_string(dcb->BaudRate) + " " + std::to_string(dcb->ByteSize) +
                               " " + parity + " " + (dcb->StopBits == ONESTOPBIT ? "1" : "2")));
  return TRUE;
}

// written is zeroed first, so every failure reports 0 bytes. A null buffer is allowed only with
// length 0. The transcript line is written before the device is tried, so failed writes still
// appear.
BOOL Port::write(const void* buffer, DWORD toWrite, DWORD* written) {
  if (written) *written = 0;
  if (closed_ || (!buffer && toWrite)) return FALSE;
  record(portLine(number_,
                  "write " + transcriptQuote(std::string_view(static_cast<const char*>(buffer), toWrite))));
  DWORD done = 0;
  BOOL ok = writeBytes(buffer, toWrite, &done) ? TRUE : FALSE;
  if (written) *written = done;
  return ok;
}

BOOL Port::close() {
  if (closed_) return TRUE;
  closed_ = true;
  closeDevice();
  record(portLine(number_, "close"));
  return TRUE;
}

// The time is ten bit times per byte. For 10 bytes at 4800 baud that is 10*10*1000000/4800 = 20833
// µs, which is under the readWait cap. A zero speed falls back to 4800 so there is no division by
// zero.
Clock::duration Port::readTimeout(DWORD toRead) const {
  const DWORD baud = dcb_.BaudRate ? dcb_.BaudRate : 4800;
  return std::min<Clock::duration>(std::chrono::microseconds(uint64_t(toRead) * 10 * 1000000 / baud),
                                   readWait);
}

}  // namespace ports
