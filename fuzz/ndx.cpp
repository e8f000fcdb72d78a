// Calibration files of any content, then projections through the result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/map_calibration.h"
#include "core/program_state.h"
#include "map/calibration.h"

// Resets every record first, so each input is calibrated from the start-up values rather than the
// previous run's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetProgramState();
  // Copied into a string so the parser gets a terminated text, also for empty input.
  std::string text(reinterpret_cast<const char*>(data), size);
  applyCalibrationText(text.c_str());
  const float points[][2] = {{12.99f, 80.24f}, {-90.0f, -180.0f}, {90.0f, 180.0f}, {0.0f, 0.0f}};
  for (const auto& p : points) {
    MapPoint m = projectToMap(p[0], p[1]);
    isOnMap(m.x, m.y);
  }
  return 0;
}
