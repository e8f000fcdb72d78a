// What the program keeps of its own window.
#pragma once

#include "platform/platform.h"

struct ShellState {
  HINSTANCE instance = nullptr;  // the program's resources
  HWND commandBar = nullptr;     // the menu bar; none before the window is made and after it goes
};
extern ShellState shellState;
