#pragma once

#include "platform/platform.h"

struct SerialLink {
  HANDLE port = nullptr;  // none; INVALID_HANDLE_VALUE after a failed open
  DWORD baudRate = 4800;
  BYTE byteSize = 8;
  BYTE parityCode = 0;
  int32_t running = 0;
  int32_t forceNmea = 0;
};
extern SerialLink serialLink;
