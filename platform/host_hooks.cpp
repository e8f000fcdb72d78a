// The host's hooks: what the program lets the platform see of itself. Kept
// apart from start-up so the backends read them without reaching back into
// the code that chose them.
#include <string>

#include "platform/backend.h"

namespace {

DumpProvider dumpProvider = nullptr;
CanvasProvider canvasProvider = nullptr;
StatusProvider statusProvider = nullptr;
ViewStatusProvider viewStatusProvider = nullptr;
HINSTANCE programModule = nullptr;

}  // namespace

void setDumpProvider(DumpProvider provider) { dumpProvider = provider; }
void setCanvasProvider(CanvasProvider provider) { canvasProvider = provider; }
void setStatusProvider(StatusProvider provider) { statusProvider = provider; }
void setViewStatusProvider(ViewStatusProvider provider) { viewStatusProvider = provider; }
void setProgramModule(HINSTANCE module) { programModule = module; }
DumpProvider currentDumpProvider() { return dumpProvider; }
CanvasProvider currentCanvasProvider() { return canvasProvider; }
StatusProvider currentStatusProvider() { return statusProvider; }
ViewStatusProvider currentViewStatusProvider() { return viewStatusProvider; }
HINSTANCE currentProgramModule() { return programModule; }
