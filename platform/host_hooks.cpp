// The host's hooks: what the program lets the platform see of itself. Kept
// apart from start-up so the backends read them without reaching back into
// the code that chose them.
#include <cmath>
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

double courseOnScreen(double course, const ViewStatus& view) {
  if (!(course >= 0.0)) return course;
  const double radians = course * 3.14159265358979323846 / 180.0;
  const double x = std::cos(radians) * view.northX + std::sin(radians) * view.eastX;
  const double y = std::cos(radians) * view.northY + std::sin(radians) * view.eastY;
  if (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)) return course;
  const double degrees = std::atan2(x, -y) * 180.0 / 3.14159265358979323846;
  return degrees < 0.0 ? degrees + 360.0 : degrees;
}
