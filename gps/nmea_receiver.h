#pragma once

#include "gps/reception.h"
#include "platform/platform.h"

struct NmeaReceiver {
  char readBuffer[200] = {};
  DWORD bytesRead = 0;
  char sentence[200] = {};
  WCHAR lastSentenceText[100] = u"no data available";
  int32_t checksumOk = 0;
  Reception reception;
};
extern NmeaReceiver nmeaReceiver;
