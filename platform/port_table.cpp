// The port table and the parts every kind of port shares.
#include "platform/port_table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/host.h"
#include "platform/port_table_internal.h"
#include "platform/script/script_ports.h"
#include "platform/script/transcript.h"

namespace ports {
namespace {

// configured tells whether entries has been filled, either by the /dev scan or by
// portTableConfigure. open holds every live Port, added by its constructor and removed by its
// destructor.
struct Table {
  bool configured = false;
  std::map<int, std::string> entries;
  std::set<Port*> open;
};

// Function-local static, built on first use.
Table& table() {
  static Table t;
  return t;
}

// ttyUSB10 after ttyUSB9.
std::vector<std::string> devicesNamed(const std::string& prefix) {
  std::vector<std::pair<long, std::string>> found;
  // With the error_code form, an unreadable /dev ends the loop with nothing found instead of
  // throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    std::string name = entry.path().filename().string();
    // The name must be longer than the prefix, so a bare "ttyUSB" with no digits is skipped.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Nine digits or fewer always fit in a long, so std::stol cannot overflow here.
    if (digits.size() > 9) continue;
    found.emplace_back(std::stol(digits), entry.path().string());
  }
  // Pairs sort by their numeric value first, which gives the numeric order of the names.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(f.second);
  return paths;
}

// Numbers are handed out from 0 in scan order: every ttyUSB device, then ttyACM, then rfcomm. For
// example, two ttyUSB devices and one ttyACM device become 0, 1 and 2.
std::map<int, std::string> defaultEntries() {
  std::map<int, std::string> entries;
  int n = 0;
  for (const char* prefix : {"ttyUSB", "ttyACM", "rfcomm"}) {
    for (const std::string& path : devicesNamed(prefix)) {
      // The check comes before the assignment, so at most ten entries, numbered 0 to 9, are made.
      if (n > 9) return entries;
      entries[n++] = path;
    }
  }
  return entries;
}

// The scan runs only on the first call. After that, and after portTableConfigure, the stored
// entries are used as they are.
Table& configuredTable() {
  Table& t = table();
  if (!t.configured) {
    t.entries = defaultEntries();
    t.configured = true;
  }
  return t;
}

std::string portLine(int number, const std::string& rest) {
  return "port " + std::to_string(number) + " " + rest;
}

void record(const std::string& line) {
  if (transcriptActive()) transcriptWrite(line);
}

bool startsWith(const std::string& text, const char* prefix) {
  // When text is shorter than prefix, compare sees a mismatch and returns non-zero.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The kind of port is chosen by the device string. "tcp:host:10110" passes "host:10110" on, and
// "gpsd:" passes the address with gpsd set. Any other string is opened as a serial device path.
std::unique_ptr<Port> openEntry(int number, const std::string& device) {
  if (device == "script") return openScriptPort(number, device);
  if (startsWith(device, "replay:")) return openReplayPort(number, device, device.substr(7));
  if (startsWith(device, "tcp:")) return openTcpPort(number, device, device.substr(4), false);
  if (startsWith(device, "gpsd:")) return openTcpPort(number, device, device.substr(5), true);
  return openSerialPort(number, device, device);
}

}  // namespace

// This is a linear scan of the live ports by number. portTableOpen uses it to refuse a second
// handle for a number that is already open.
bool portIsOpen(int number) {
  for (Port* port : table().open) {
    if (port->number() == number) return true;
  }
  return false;
}

bool SentenceWatch::feed(unsigned char byte) {
  if (!done_) {
    // index_ - 1 is the CR; it must be at 3 or later with "*" three before it.
    if (byte == 10 && index_ >= 4 && last_[3] == 13 && last_[0] == '*') done_ = true;
  }
  std::memmove(last_, last_ + 1, 3);
  last_[3] = byte;
  ++index_;
  return done_;
}

// The constructor registers the port in table().open, and portIsOpen and portTableDescribe read
// that set.
Port::Port(int number, std::string device) : number_(number), device_(std::move(device)) {
  dcb_ = DCB{};
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = 4800;
  dcb_.flags = 1;  // binary
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
  table().open.insert(this);
}

Port::~Port() { table().open.erase(this); }

BOOL Port::getCommState(DCB* dcb) {
  if (!dcb) return FALSE;
  *dcb = dcb_;
  return TRUE;
}

// Windows parity values above EVENPARITY (mark and space) are rejected, as are 1.5 stop bits. A
// success records a line such as "port 3 config 9600 8 N 1".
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

// close can be called again safely: later calls return TRUE and do nothing. The port stays in the
// open set until it is destroyed.
BOOL Port::close() {
  if (closed_) return TRUE;
  closed_ = true;
  closeDevice();
  record(portLine(number_, "close"));
  return TRUE;
}

Clock::duration Port::readTimeout(DWORD toRead) const {
  const DWORD baud = dcb_.BaudRate ? dcb_.BaudRate : 4800;
  return std::min<Clock::duration>(std::chrono::microseconds(uint64_t(toRead) * 10 * 1000000 / baud),
                                   readWait);
}

// ------------------------------------------------------------ script ports

namespace {

struct ScriptBlock {
  // When set, reading this block fails and no bytes are delivered.
  bool fail;
  std::string bytes;
};

// The queues are keyed by port number and created on demand by operator[]. They outlive any port
// object, so a script can queue bytes before the port is opened.
std::map<int, std::deque<ScriptBlock>>& scriptQueues() {
  static std::map<int, std::deque<ScriptBlock>> queues;
  return queues;
}

// Fed by the script: each ReadFile takes the next queued block whole.
class ScriptPort : public Port {
 public:
  using Port::Port;
  BOOL read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    std::deque<ScriptBlock>& queue = scriptQueues()[number()];
    // An empty queue behaves like a time-out: success with 0 bytes.
    if (queue.empty()) return TRUE;
    ScriptBlock block = std::move(queue.front());
    queue.pop_front();
    // The block is dequeued before this check, so a failure, or a null buffer, uses it up.
    if (block.fail || !buffer) return FALSE;
    // What does not fit stays queued for the next read, as a driver keeps it.
    DWORD n = DWORD(std::min<size_t>(block.bytes.size(), toRead));
    std::memcpy(buffer, block.bytes.data(), n);
    if (read) *read = n;
    // For a 10-byte block and toRead 4, four bytes are copied and the other six go back to the
    // front of the queue.
    if (n < block.bytes.size()) queue.push_front({false, block.bytes.substr(n)});
    return TRUE;
  }

 protected:
  bool writeBytes(const void*, DWORD toWrite, DWORD* written) override {
    *written = toWrite;
    return true;
  }
};

}  // namespace

std::unique_ptr<Port> openScriptPort(int number, const std::string& device) {
  return std::make_unique<ScriptPort>(number, device);
}

}  // namespace ports

// Each call queues one block, which a later read on that port number takes.
void scriptPortQueueRead(int port, const std::string& bytes) {
  ports::scriptQueues()[port].push_back({false, bytes});
}

void scriptPortQueueFail(int port) { ports::scriptQueues()[port].push_back({true, {}}); }

HANDLE portTableOpen(int n) {
  ports::Table& t = ports::configuredTable();
  auto entry = t.entries.find(n);
  if (entry == t.entries.end()) {
    ports::record(ports::portLine(n, "open-failed none"));
    return INVALID_HANDLE_VALUE;
  }
  const std::string& device = entry->second;
  std::unique_ptr<ports::Port> port;
  // If the number already has an open handle, port stays null and the attempt is recorded as a
  // failed open.
  if (!ports::portIsOpen(n)) port = ports::openEntry(n, device);
  if (!port) {
    ports::record(ports::portLine(n, "open-failed " + device));
    return INVALID_HANDLE_VALUE;
  }
  ports::record(ports::portLine(n, "open " + device));
  // Ownership passes to the caller as the handle. The object is already in the open set because
  // its constructor added it.
  return port.release();
}

std::string portTableDescribe(HANDLE port) {
  for (ports::Port* open : ports::table().open) {
    // The Port is converted to its KernelObject base so the pointer can be compared with the
    // handle value.
    if (static_cast<KernelObject*>(open) == port)
      return "COM" + std::to_string(open->number()) + " " + open->device();
  }
  return "";
}

// The scanned defaults come first, and the given numbers then replace or add entries, so a default
// can be overridden but not removed. Setting configured stops a later lazy scan from overwriting
// the result.
void portTableConfigure(const std::map<int, std::string>& comPorts) {
  ports::Table& t = ports::table();
  t.entries = ports::defaultEntries();
  for (const auto& [n, device] : comPorts) t.entries[n] = device;
  t.configured = true;
}

// Entries come out in number order, one line each, such as "COM0 /dev/ttyUSB0".
std::string portTableListing() {
  ports::Table& t = ports::configuredTable();
  if (t.entries.empty()) return "no ports\n";
  std::string listing;
  for (const auto& [n, device] : t.entries) listing += "COM" + std::to_string(n) + " " + device + "\n";
  return listing;
}
