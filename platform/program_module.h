// Parts of the program that live in modules of their own beside it, opened
// when first needed: the real window (Qt) and georeferencing (GDAL, PROJ).
#pragma once

#include <string>

// The entry point `entry` of the module `fileName`, looked for beside the
// program first, then at `builtPath` (where the build put it, for tests and
// tools that run from other folders); null with the reason in `why`.
void* openProgramModule(const char* fileName, const char* builtPath, const char* entry, std::string& why);
