// Shared helpers of the GPS tests: a script port wired to the link, and
// sentences with their checksums.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/gps_fix.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "gps/nmea_framing.h"
#include "gps/nmea_receiver.h"
#include "gps/receiver.h"
#include "platform/host.h"
#include "platform/port_table.h"
#include "platform/script/script_ports.h"

namespace gpstest {

constexpr int scriptPort = 7;

inline std::string sentence(const std::string& body) { return withNmeaChecksum(body); }
inline std::string line(const std::string& body) { return sentence(body) + "\r\n"; }

inline void releasePort() {
  if (serialLink.port != nullptr && serialLink.port != INVALID_HANDLE_VALUE) CloseHandle(serialLink.port);
  serialLink.port = nullptr;
}

// The positions handed to placeFix so far (placed_fixes.cpp wraps it).
inline std::vector<std::pair<float, float>>& placedFixes() {
  static std::vector<std::pair<float, float>> fixes;
  return fixes;
}

// Fresh records, a running link on a script port.
inline void startOnScriptPort(std::map<int, std::string> extra = {}) {
  releasePort();
  extra[scriptPort] = "script";
  portTableConfigure(extra);
  resetProgramState();
  placedFixes().clear();
  serialLink.port = portTableOpen(scriptPort);
  serialLink.running = 1;
}

// One receive step reading exactly `block`.
inline int step(const std::string& block) {
  scriptPortQueueRead(scriptPort, block);
  return gpsReceiveStep();
}

inline std::string narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += char(*text);
  return out;
}

}  // namespace gpstest
