// Placeholder until the port table lands; delete this file when it does.
#include <map>
#include <string>

#include "platform/host.h"
#include "platform/port_table.h"
#include "platform/script_ports.h"

HANDLE portTableOpen(int) { return INVALID_HANDLE_VALUE; }
void portTableConfigure(const std::map<int, std::string>&) {}
std::string portTableListing() { return ""; }
void scriptPortQueueRead(int, const std::string&) {}
void scriptPortQueueFail(int) {}
