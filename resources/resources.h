// The program's resources as C++ data.
#pragma once

#include "platform/resource_module.h"

extern const ResourceModule kestraResources;
