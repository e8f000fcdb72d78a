/*
 * Instance and command bar handles shared globally, both starting null.
 */
#pragma once

#include "platform/platform.h"

struct ShellState {
  HINSTANCE instance = nullptr;
  HWND commandBar = nullptr;
};
extern ShellState shellState;
