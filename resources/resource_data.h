// The pieces of the program's resource module, defined one kind per file.
// The bounds are spelled out so the module record is constant-initialised.
#pragma once

#include "platform/resource_module.h"

extern const StringResource kestraStrings[2];
extern const MenuResource kestraMenus[1];
extern const AcceleratorResource kestraAccelerators[1];
extern const DLGTEMPLATE* const kestraDialogs[10];
extern const ImageResource kestraBitmaps[4];
extern const ImageResource kestraIcons[1];
