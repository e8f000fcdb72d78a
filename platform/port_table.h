// The port table: COMn -> a serial device, a script port, a replay file, a
// TCP feed or gpsd. CreateFileW hands "COMn:" names here.
#pragma once

#include <string>

#include "platform/platform.h"

// Opens port n (0..9); INVALID_HANDLE_VALUE when it is not in the table or
// cannot be opened. Writes the transcript's port open/open-failed line.
HANDLE portTableOpen(int n);
// "COMn DEVICE" for an open port handle, "" for anything else.
std::string portTableDescribe(HANDLE port);
