// The real window's entry point when it is loaded as a module.
#include "platform/qt/qt_backend.h"

extern "C" __attribute__((visibility("default"))) RealBackendFactory kestraWindowBackend() {
  return makeQtBackend;
}
