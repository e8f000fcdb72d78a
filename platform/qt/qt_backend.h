// The real window: a Qt 6 backend for the message core.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/host.h"

// Null (after saying why on standard error) when there is no display to open
// or the start-up script cannot be read.
std::unique_ptr<Backend> makeQtBackend(const HostOptions& options);
