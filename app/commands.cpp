// The command table: every menu command and what it does.
#include "app/app.h"
#include "core/autolog_buffer.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/serial_link.h"
#include "core/shape_settings.h"
#include "core/shell_state.h"
#include "core/terrain_view.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_window.h"
#include "gps/serial_port.h"
#include "logs/log_commands.h"
#include "logs/recording.h"
#include "map/driving_view.h"
#include "map/map_commands.h"
#include "map/view.h"
#include "nav/nav_commands.h"
#include "shapes/shape_commands.h"
#include "terrain/terrain_commands.h"

namespace {

int comPortNumber(int id) {
  switch (id) {
    case IDM_COM0: return 0;
    case IDM_COM1: return 1;
    default: return id - IDM_COM2 + 2;  // 40007 .. 40014 are COM2 .. COM9
  }
}

// One row per colour command: the menu id and the pen's red, green and blue, each 0..255.
struct PenColour {
  int id, red, green, blue;
};
// Searched in order by the loop at the end of handleCommand. An id that is not in this table
// leaves the pen colour as it was.
constexpr PenColour penColours[] = {
    {IDM_COLOR_BLUE, 0, 0, 255},      {IDM_COLOR_RED, 255, 0, 0},      {IDM_COLOR_GREEN, 0, 255, 0},
    {IDM_COLOR_CYAN, 0, 255, 255},    {IDM_COLOR_YELLOW, 255, 255, 0}, {IDM_COLOR_PINK, 255, 0, 255},
    {IDM_COLOR_WHITE, 255, 255, 255}, {IDM_COLOR_BLACK, 0, 0, 0},      {IDM_COLOR_GREY, 100, 100, 100},
};

// The scale changes only while the canvas was not built from shapes. Otherwise the size command is
// dropped with no notice.
void setCanvasScale(float scale) {
  if (mapCanvas.canvasFromShapes == 0) shapeSettings.canvasScale = scale;
}

// The driving view's commands, beyond the menu's first range.
bool handleDrivingViewCommand(HWND window, int id) {
  // Returns true when it consumed the id, so handleCommand stops there. False passes the id on to
  // the next handler.
  switch (id) {
    case IDM_NORTH_UP: viewOrientation(window, Orientation::NorthUp); return true;
    case IDM_COURSE_UP: viewOrientation(window, Orientation::CourseUp); return true;
    case IDM_ORIENTATION_TOGGLE: viewToggleOrientation(window); return true;
    case IDM_NIGHT: viewToggleNight(window); return true;
    case IDM_UNITS_METRIC: viewUnits(UnitSystem::Metric); return true;
    case IDM_UNITS_NAUTICAL: viewUnits(UnitSystem::Nautical); return true;
    case IDM_UNITS_IMPERIAL: viewUnits(UnitSystem::Imperial); return true;
    case IDM_UNITS_NEXT: viewNextUnits(); return true;
    default: return false;
  }
}

}  // namespace

// Handlers are tried in a fixed order: the driving view, navigation, the map set, the range test,
// the switch, and then the pen width and colour lookups. The first handler that takes the id ends
// the call.
void handleCommand(HWND window, int id) {
  if (handleDrivingViewCommand(window, id)) return;
  if (handleNavigationCommand(window, id)) return;
  // Tested before the range check, so this id may lie outside 40002..IDM_RECORD_NMEA_OFF.
  if (id == IDM_FILE_LOAD_SET) {
    loadMapSet(window);
    UpdateWindow(window);
    return;
  }
  // Past 40140 only the program's own additions, up to the recording switches.
  if (id < 40002 || id > IDM_RECORD_NMEA_OFF) return;
  switch (id) {
    case IDM_FILE_LOAD:
      loadMapPicture(window);
      UpdateWindow(window);
      return;
    case IDM_ABOUT: runDialog(window, IDD_ABOUT, aboutProc); return;
    case IDM_EXIT: DestroyWindow(window); return;

    case IDM_COM0:
    case IDM_COM1:
    case IDM_COM2:
    case IDM_COM3:
    case IDM_COM4:
    case IDM_COM5:
    case IDM_COM6:
    case IDM_COM7:
    case IDM_COM8:
    case IDM_COM9: openPort(window, comPortNumber(id)); return;
    case IDM_BAUD_4800: setBaudRate(4800); return;
    case IDM_BAUD_9600: setBaudRate(9600); return;
    case IDM_BAUD_19200: setBaudRate(19200); return;
    case IDM_BAUD_38400: setBaudRate(38400); return;
    case IDM_BAUD_57600: setBaudRate(57600); return;
    case IDM_BAUD_115200: setBaudRate(115200); return;
    case IDM_FORCE: forceNmeaWarnings(window); return;
    case IDM_8N1:
    case IDM_7N1:
    case IDM_8E1:
    case IDM_7E1:
    case IDM_8O1:
    case IDM_7O1: selectFrameFormat(id); return;
    case IDM_OFF: closePort(window); return;
    case IDM_GO: startGps(window); return;
    case IDM_STP: stopGps(window); return;

    // IDM_TRK is a second id for the same action as IDM_TRACK_ON.
    case IDM_TRK:
    case IDM_TRACK_ON: viewTrackOn(window); return;
    case IDM_TRACK_OFF: viewTrackOff(window); return;
    case IDM_TRACK_CLEAR: viewTrackClear(window); return;
    case IDM_TRACK_CURSOR:
    case IDM_AUTOLOG_CURSOR: viewToggleCursor(); return;
    case IDM_CLR: viewClear(window); return;
    // The factor passed is the reverse of the menu label: "half" passes 2.0 and "x2" passes 0.5.
    case IDM_ZOOM_X1: viewZoom(window, 1.0f); return;
    case IDM_ZOOM_HALF: viewZoom(window, 2.0f); return;
    case IDM_ZOOM_X2: viewZoom(window, 0.5f); return;
    case IDM_INVERT: viewInvert(window); return;

    case IDM_AUTOLOG_OFF: autologBuffer.enabled = 0; return;
    case IDM_AUTOLOG_ON: autologBuffer.enabled = 1; return;
    // A higher frequency means a smaller interval: 10 for high, 100 for standard, 1000 for low.
    case IDM_FREQ_HIGH: autologBuffer.interval = 10; return;
    case IDM_FREQ_STD: autologBuffer.interval = 100; return;
    case IDM_FREQ_LOW: autologBuffer.interval = 1000; return;
    case IDM_AUTOLOG_CLEAR: viewAutologClear(window); return;
    case IDM_AUTOLOG_DISPLAY: viewAutologDisplay(); return;
    case IDM_AUTOLOG_INFO: showTripInfo(window); return;
    // The fix flag is cleared before the save dialog opens.
    case IDM_AUTOLOG_SAVE:
      gpsFix.hasFix = 0;
      runDialog(window, IDD_AUTOLOG_SAVE, AutologSaveDialog);
      return;
    // Loading also clears the link's running flag, which stops reception, and tells the user
    // before the dialog opens.
    case IDM_AUTOLOG_LOAD:
      gpsFix.hasFix = 0;
      serialLink.running = 0;
      MessageBoxW(window, u"Stopping GPS com port", u"Message", MB_OK);
      runDialog(window, IDD_AUTOLOG_LOAD, AutologLoadDialog);
      return;
    case IDM_AUTOLOG_ERASE: eraseAutolog(window); return;
    case IDM_MANLOG:
      // The manual log opens only while the receiver's checksum flag is 1. Otherwise the command
      // does nothing.
      if (nmeaReceiver.checksumOk == 1) runDialog(window, IDD_MANLOG, ManualLogDialog);
      return;
    case IDM_NMEA: runDialog(window, IDD_NMEA, nmeaOutputProc); return;

    case IDM_SHAPE_LOAD:
      gpsFix.hasFix = 0;
      runDialog(window, IDD_SHAPE_LOAD, ShapeLoadDialog);
      return;
    case IDM_SIZE_2048: setCanvasScale(2.0f); return;
    case IDM_SIZE_1024: setCanvasScale(1.0f); return;
    case IDM_SIZE_512: setCanvasScale(0.5f); return;
    case IDM_AUTOCOLOR_ON: shapeSettings.autoColour = 1; return;
    case IDM_AUTOCOLOR_OFF: shapeSettings.autoColour = 0; return;
    case IDM_TEXT_ON: shapeSettings.showLabels = 1; return;
    case IDM_TEXT_OFF: shapeSettings.showLabels = 0; return;
    // Bright stores 1.0 and dim stores the larger 1.5.
    case IDM_BRIGHT: shapeSettings.intensity = 1.0f; return;
    case IDM_DIM: shapeSettings.intensity = 1.5f; return;

    // Like the autolog load, this clears the fix and the running flag before the terrain dialog
    // opens.
    case IDM_SRTM_LOAD:
      gpsFix.hasFix = 0;
      serialLink.running = 0;
      runDialog(window, IDD_TERRAIN_LOAD, TerrainLoadDialog);
      return;
    case IDM_SRTM_DRAW3D:
    case IDM_3D: terrainDrawCommand(window); return;
    case IDM_VIEW_NORTH:
    case IDM_VIEW_EAST:
    case IDM_VIEW_SOUTH:
    case IDM_VIEW_WEST:
      // Relies on the four direction ids being consecutive: north gives 1, east 2, south 3 and
      // west 4. The terrain is redrawn at once.
      terrainView.viewDirection = id - IDM_VIEW_NORTH + 1;
      terrainDrawCommand(window);
      return;
    // Render modes 1..5 each redraw the terrain at once. The eye angle, zoom and height scale
    // below only store their value and wait for the next draw command.
    case IDM_OPT_PSEUDO:
      terrainView.renderMode = 1;
      terrainDrawCommand(window);
      return;
    case IDM_OPT_LITGRAY:
      terrainView.renderMode = 2;
      terrainDrawCommand(window);
      return;
    case IDM_OPT_WIREPS:
      terrainView.renderMode = 3;
      terrainDrawCommand(window);
      return;
    case IDM_OPT_TEXTURE:
      terrainView.renderMode = 4;
      terrainDrawCommand(window);
      return;
    case IDM_OPT_WIRELIT:
      terrainView.renderMode = 5;
      terrainDrawCommand(window);
      return;
    case IDM_EYE_0: terrainView.eyeAngle = 0.0f; return;
    case IDM_EYE_30: terrainView.eyeAngle = 30.0f; return;
    case IDM_EYE_45: terrainView.eyeAngle = 45.0f; return;
    case IDM_EYE_60: terrainView.eyeAngle = 60.0f; return;
    case IDM_EYE_75: terrainView.eyeAngle = 75.0f; return;
    case IDM_SRTM_ZOOM_1: terrainView.terrainZoom = 1; return;
    case IDM_SRTM_ZOOM_2: terrainView.terrainZoom = 2; return;
    case IDM_SRTM_ZOOM_4: terrainView.terrainZoom = 4; return;
    case IDM_SRTM_ZOOM_8: terrainView.terrainZoom = 8; return;
    case IDM_VSCALE_1: terrainView.heightScale = 1; return;
    case IDM_VSCALE_2: terrainView.heightScale = 2; return;
    case IDM_VSCALE_4: terrainView.heightScale = 4; return;

    case IDM_TBAR_ON:
      showTaskBar(SW_SHOW);
      UpdateWindow(window);
      return;
    // Hiding the task bar also hides the command bar, but IDM_TBAR_ON shows only the task bar
    // again.
    case IDM_TBAR_OFF:
      showTaskBar(SW_HIDE);
      CommandBar_Show(shellState.commandBar, FALSE);
      UpdateWindow(window);
      return;

    case IDM_RECORD_TRACK_ON: setTrackRecording(true); return;
    case IDM_RECORD_TRACK_OFF: setTrackRecording(false); return;
    case IDM_RECORD_NMEA_ON: setNmeaRecording(true); return;
    case IDM_RECORD_NMEA_OFF: setNmeaRecording(false); return;
    default: break;
  }
  // Assumes the five pen ids are consecutive: IDM_PEN_1 gives width 1 and IDM_PEN_5 gives width 5.
  if (id >= IDM_PEN_1 && id <= IDM_PEN_5) {
    shapeSettings.penWidth = id - IDM_PEN_1 + 1;
    return;
  }
  // A linear scan of penColours. An id that matches nothing falls out of the loop with no effect.
  for (const PenColour& c : penColours) {
    if (c.id == id) {
      shapeSettings.penRed = c.red;
      shapeSettings.penGreen = c.green;
      shapeSettings.penBlue = c.blue;
      return;
    }
  }
}
