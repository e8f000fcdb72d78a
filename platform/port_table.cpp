// The port table: which device each COMn: names, and opening it.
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

struct Table {
  bool configured = false;
  std::map<int, std::string> entries;
};

Table& table() {
  static Table t;
  return t;
}

// ttyUSB10 after ttyUSB9.
std::vector<std::string> devicesNamed(const std::string& prefix) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (digits.size() > 9) continue;
    found.emplace_back(std::stol(digits), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(f.second);
  return paths;
}

std::map<int, std::string> defaultEntries() {
  std::map<int, std::string> entries;
  int n = 0;
  for (const char* prefix : {"ttyUSB", "ttyACM", "rfcomm"}) {
    for (const std::string& path : devicesNamed(prefix)) {
      if (n > 9) return entries;
      entries[n++] = path;
    }
  }
  return entries;
}

Table& configuredTable() {
  Table& t = table();
  if (!t.configured) {
    t.entries = defaultEntries();
    t.configured = true;
  }
  return t;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::unique_ptr<Port> openEntry(int number, const std::string& device) {
  if (device == "script") return openScriptPort(number, device);
  if (startsWith(device, "replay:")) return openReplayPort(number, device, device.substr(7));
  if (startsWith(device, "tcp:")) return openTcpPort(number, device, device.substr(4), false);
  if (startsWith(device, "gpsd:")) return openTcpPort(number, device, device.substr(5), true);
  return openSerialPort(number, device, device);
}

}  // namespace

bool portIsOpen(int number) {
  for (Port* port : openPorts()) {
    if (port->number() == number) return true;
  }
  return false;
}

// ------------------------------------------------------------ script ports

namespace {

struct ScriptBlock {
  bool fail;
  std::string bytes;
};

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
    if (queue.empty()) return TRUE;
    ScriptBlock block = std::move(queue.front());
    queue.pop_front();
    if (block.fail || !buffer) return FALSE;
    // What does not fit stays queued for the next read, as a driver keeps it.
    DWORD n = DWORD(std::min<size_t>(block.bytes.size(), toRead));
    std::memcpy(buffer, block.bytes.data(), n);
    if (read) *read = n;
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
  if (!ports::portIsOpen(n)) port = ports::openEntry(n, device);
  if (!port) {
    ports::record(ports::portLine(n, "open-failed " + device));
    return INVALID_HANDLE_VALUE;
  }
  ports::record(ports::portLine(n, "open " + device));
  return port.release();
}

std::string portTableDescribe(HANDLE port) {
  for (ports::Port* open : ports::openPorts()) {
    if (static_cast<KernelObject*>(open) == port)
      return "COM" + std::to_string(open->number()) + " " + open->device();
  }
  return "";
}

void portTableConfigure(const std::map<int, std::string>& comPorts) {
  ports::Table& t = ports::table();
  t.entries = ports::defaultEntries();
  for (const auto& [n, device] : comPorts) t.entries[n] = device;
  t.configured = true;
}

std::string portTableListing() {
  ports::Table& t = ports::configuredTable();
  if (t.entries.empty()) return "no ports\n";
  std::string listing;
  for (const auto& [n, device] : t.entries) listing += "COM" + std::to_string(n) + " " + device + "\n";
  return listing;
}
