#pragma once

#include <string>

#include "platform/host.h"
#include "platform/platform.h"

int appMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
ATOM registerMainWindowClass(HINSTANCE instance, LPCWSTR className);
bool startApplication(HINSTANCE instance, int showCommand);
LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void handleCommand(HWND window, int commandId);
INT_PTR aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The program state as the transcript's `dump` line (after "dump ").
std::string dumpState();
// The status strip's figures and notices: the receiver's, the journals' and the recordings'.
GpsStatus programStatus();
