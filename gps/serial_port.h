// Port commands of the Set menu, "Go" and "Stp".
#pragma once

#include "platform/platform.h"

void openPort(HWND owner, int n);
void setBaudRate(DWORD baudRate);
void forceNmeaWarnings(HWND owner);
void selectFrameFormat(int commandId);  // IDM_8N1 .. IDM_7O1
void closePort(HWND owner);
void startGps(HWND owner);
void stopGps(HWND owner);
