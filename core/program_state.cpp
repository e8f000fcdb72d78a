/*
 * Puts every shared record back to its start-up value. It first releases the GDI objects and local
 * memory the records hold, then replaces each record and path with a fresh default, then runs the
 * resets other units registered. Freeing comes first because the assignments drop the handles.
 */
#include "core/program_state.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/driving_view.h"
#include "core/fix_detail.h"
#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/serial_link.h"
#include "core/shape_settings.h"
#include "core/terrain_tile.h"
#include "core/terrain_view.h"
#include "core/view_state.h"

namespace {

template <size_t N>
void setPath(WCHAR (&path)[N], const char16_t* text) {
  std::fill(std::begin(path), std::end(path), u'\0');
  // Zero-fills first, then copies at most N-1 characters, so the path always ends in a terminator
  // and a longer text is cut.
  for (size_t i = 0; i + 1 < N && text[i]; ++i) path[i] = text[i];
}

void freeMarkers() {
  ViewState& v = viewState;
  for (HDC dc : {v.fixMarkerDc, v.noFixMarkerDc, v.fixMarkerSmallDc, v.noFixMarkerSmallDc})
    if (dc) DeleteDC(dc);
  for (HBITMAP bitmap : {v.fixMarker, v.noFixMarker, v.fixMarkerSmall, v.noFixMarkerSmall})
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}

void freeTerrain() {
  if (terrainTile.sampleData) LocalFree(terrainTile.sampleData);
  if (terrainTexture.dc) DeleteDC(terrainTexture.dc);
  if (terrainTexture.bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(terrainTexture.bitmap));
}

// Built on first use, so registrations from other units' static initialisers find it ready
// whatever their order.
std::vector<StateReset>& stateResets() {
  static std::vector<StateReset> resets;
  return resets;
}

}  // namespace

bool registerStateReset(StateReset reset) {
  // Always true, so a unit can register from a static bool's initialiser; a reset registered twice
  // runs twice.
  stateResets().push_back(reset);
  return true;
}

void resetProgramState() {
  freeMapCanvas();
  freeMarkers();
  freeTerrain();
  gpsFix = GpsFix{};
  fixDetail = FixDetail{};
  serialLink = SerialLink{};
  viewState = ViewState{};
  drivingView = DrivingView{};
  mapCanvas = MapCanvas{};
  mapCalibration = MapCalibration{};
  setPath(calibrationPath, u"home.ndx");
  shapeSettings = ShapeSettings{};
  canvasAspect = 1.0;
  setPath(shapePath, u"home.shp");
  terrainTile = TerrainTile{};
  terrainTexture = TerrainTexture{};
  terrainView = TerrainView{};
  autologBuffer = AutologBuffer{};
  setPath(autologPath, u"autolog.txt");
  for (StateReset reset : stateResets()) reset();
}
