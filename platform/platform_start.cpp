// Choosing and starting the backend.
#include <cstdio>

#include "platform/backend.h"
#include "platform/script/script.h"
#include "platform/script/transcript.h"
#include "platform/tiled_bitmap.h"
#include "platform/windows_internal.h"

namespace {

RealBackendFactory realBackendFactory = nullptr;
std::unique_ptr<Backend> backend;

// Tiles arrive from worker threads, so this wakes whichever backend is current at that moment;
// with none it does nothing.
void wakeForTiles() {
  if (Backend* b = currentBackend()) b->wakeFromAnyThread();
}

bool startFailed(const std::string& message) {
  std::fprintf(stderr, "kestra: %s\n", message.c_str());
  return false;
}

}  // namespace

void registerRealBackend(RealBackendFactory factory) { realBackendFactory = factory; }

void platformStartWithBackend(std::unique_ptr<Backend> newBackend) {
  // Windows are torn down while the old backend still exists; assigning `backend` then destroys
  // the old one before the new one starts.
  windowsStop();
  backend = std::move(newBackend);
  windowsStart(backend.get());
}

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
  // A headless run always opens a transcript, even with an empty path; a windowed run opens one
  // only when a path was given.
  if (options.headless || !options.transcriptPath.empty()) {
    if (!transcriptOpen(options.transcriptPath, error)) return startFailed(error);
  }
  // Megabytes to bytes: 64 << 20 gives 67108864.
  if (options.mapMemoryMb > 0) setPictureWindowBudget(uint64_t(options.mapMemoryMb) << 20);
  // A scripted run without a display shows the same pixels every time.
  setTiledPaintsWait(options.headless);
  setTileArrivalWake(wakeForTiles);
  platformStartWithBackend(std::move(chosen));
  return true;
}

// Workers stop before the wake hook is cleared, and windows stop before the backend is freed, so
// nothing left running calls into a destroyed backend.
void platformStop() {
  stopTileWorkers();
  setTileArrivalWake(nullptr);
  windowsStop();
  backend.reset();
  transcriptClose();
}
