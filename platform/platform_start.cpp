// Choosing and starting the backend, and the host's hooks.
#include <cstdio>

#include "platform/backend.h"
#include "platform/script.h"
#include "platform/windows_internal.h"

namespace {

RealBackendFactory realBackendFactory = nullptr;
std::unique_ptr<Backend> backend;
DumpProvider dumpProvider = nullptr;
CanvasProvider canvasProvider = nullptr;
StatusProvider statusProvider = nullptr;
ViewStatusProvider viewStatusProvider = nullptr;

bool startFailed(const std::string& message) {
  std::fprintf(stderr, "kestra: %s\n", message.c_str());
  return false;
}

}  // namespace

void registerRealBackend(RealBackendFactory factory) { realBackendFactory = factory; }

void platformStartWithBackend(std::unique_ptr<Backend> newBackend) {
  windowsStop();
  backend = std::move(newBackend);
  windowsStart(backend.get());
}

Backend* currentBackend() { return backend.get(); }

bool platformStart(const HostOptions& options) {
  std::string error;
  std::unique_ptr<Backend> chosen;
  if (options.headless) {
    chosen = makeScriptBackend(options, error);
    if (!chosen) return startFailed(error);
  } else {
    if (!realBackendFactory)
      return startFailed(
          "this build has no real window (it was built without Qt); use --headless --script FILE");
    chosen = realBackendFactory(options);
    if (!chosen) return false;  // the factory said why
  }
  if (options.headless || !options.transcriptPath.empty()) {
    if (!transcriptOpen(options.transcriptPath, error)) return startFailed(error);
  }
  platformStartWithBackend(std::move(chosen));
  return true;
}

void platformStop() {
  windowsStop();
  backend.reset();
  transcriptClose();
}

void setDumpProvider(DumpProvider provider) { dumpProvider = provider; }
void setCanvasProvider(CanvasProvider provider) { canvasProvider = provider; }
void setStatusProvider(StatusProvider provider) { statusProvider = provider; }
void setViewStatusProvider(ViewStatusProvider provider) { viewStatusProvider = provider; }
DumpProvider currentDumpProvider() { return dumpProvider; }
CanvasProvider currentCanvasProvider() { return canvasProvider; }
StatusProvider currentStatusProvider() { return statusProvider; }
ViewStatusProvider currentViewStatusProvider() { return viewStatusProvider; }
