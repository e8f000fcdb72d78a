#pragma once

#include "gps/reception.h"
#include "platform/platform.h"

struct NmeaReceiver {
  // A read takes all the port holds, up to the room the assembler has.
  char readBuffer[sizeof(LineAssembler::bytes)] = {};
  DWORD bytesRead = 0;
  char sentence[200] = {};
  WCHAR lastSentenceText[100] = u"no data available";
  int32_t checksumOk = 0;
  Reception reception;
};
extern NmeaReceiver nmeaReceiver;
