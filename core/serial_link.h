// The serial port the receiver is on and its settings.
#pragma once

#include "platform/platform.h"

struct SerialLink {
  HANDLE port = nullptr;  // none; INVALID_HANDLE_VALUE after a failed open
  DWORD baudRate = 4800;
  BYTE byteSize = 8;      // data bits
  BYTE parityCode = 0;    // NOPARITY, ODDPARITY or EVENPARITY
  int32_t running = 0;    // "Go" was given: each receive step reads the port
  int32_t forceNmea = 0;  // the next "Go" sends the receiver back to 4800 8N1 NMEA
};
extern SerialLink serialLink;
