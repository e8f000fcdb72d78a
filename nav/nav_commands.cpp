// The Navigate menu's commands: waypoint and route files, marking a point,
// the lists to go to, and a press on the map.
#include "nav/nav_commands.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "logs/log_commands.h"
#include "map/calibration.h"
#include "map/view.h"
#include "nav/geodesy.h"
#include "nav/nav_gpx.h"
#include "nav/nav_view.h"
#include "nav/navigation.h"
#include "platform/units.h"
#include "platform/utf8.h"

namespace {

// Also the size of the buffer controlText reads into, so a longer entry comes back cut to 255
// characters plus the terminator.
constexpr int nameRoom = 256;  // characters of a name typed in the point dialog

// The point the point dialog is about: a new one (`waypoint` -1), or one of
// the set's waypoints.
struct PointRequest {
  Waypoint point;
  int waypoint = -1;
};
// openPoint fills this just before the point dialog runs, and NavPointDialog reads it and writes
// the typed name into it.
PointRequest pointRequest;

// What the list dialog lists, what it does with the choice, and the entry
// it opens on.
enum class ListKind { waypoints, routes };
// openList sets these three before it runs the list dialog, and fillList, actOnChoice and
// currentEntry read them, so they must be set before the dialog opens.
ListKind listKind = ListKind::waypoints;
bool joinNearest = false;
int chosen = 0;

// Returns void so that callers can end with `return message(...)`.
void message(HWND owner, const char16_t* text, const char16_t* caption = u"Navigate") {
  MessageBoxW(owner, text, caption, MB_OK);
}

void setText(HWND dialog, int id, const std::string& utf8) {
  SetDlgItemTextW(dialog, id, utf8ToUtf16(utf8).c_str());
}

std::string controlText(HWND dialog, int id) {
  WCHAR text[nameRoom];
  GetDlgItemTextW(dialog, id, text, nameRoom);
  return utf16ToUtf8(text);
}

// Cuts spaces, tabs and line ends from both ends, so "  A1 " gives "A1"; all-blank text gives an
// empty string.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string positionText(double latitude, double longitude) {
  return degreesMinutesText(latitude, 'N', 'S', 2) + "  " + degreesMinutesText(longitude, 'E', 'W', 3);
}

// "WP001", "WP002", ...: the first such name no waypoint has.
std::string freshName() {
  // Counts up from 1 and checks every waypoint's name each time, so with WP001 and WP002 taken it
  // returns WP003; %03d only pads, so past 999 the name becomes WP1000.
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "WP%03d", n);
    bool taken = false;
    for (const Waypoint& w : navState.set.waypoints) taken = taken || w.name == name;
    if (!taken) return name;
  }
}

// Every change this file makes to navState.set is followed by this bump of setVersion.
void setChanged() { ++navState.setVersion; }

// ---------------------------------------------------------------- files

void loadSet(HWND window) {
  // chooseFile fills navState.loadPath, which the read below uses; a cancelled choice returns
  // here.
  if (!chooseFile(window, u"(*.gpx)\0*.gpx\0", navState.loadPath, OFN_FILEMUSTEXIST | OFN_EXPLORER)) return;
  // The file is read into a fresh set, so a failed or empty read leaves the current set and any
  // navigation as they were.
  NavSet loaded;
  NavGpxSet reader(loaded);
  switch (readGpxFile(navState.loadPath, reader)) {
    case GpxFileResult::CannotOpen: return message(window, u"can't read GPX file", u"Error");
    case GpxFileResult::NotGpx: return message(window, u"not a GPX file", u"Error");
    case GpxFileResult::Read: break;
  }
  if (loaded.waypoints.empty() && loaded.routes.empty())
    return message(window, u"no waypoint or route in the file", u"Error");
  // A route followed from the old set is gone with it; a waypoint gone to is its own copy.
  if (navState.mode == NavMode::Route) stopNavigation();
  navState.set = std::move(loaded);
  setChanged();
  // Totals the route points for the report, so routes of 5 and 7 points give "(12 points)".
  size_t routePoints = 0;
  for (const Route& r : navState.set.routes) routePoints += r.points.size();
  char text[160];
  int length =
      std::snprintf(text, sizeof text, "%zu waypoint%s, %zu route%s (%zu points)",
                    navState.set.waypoints.size(), navState.set.waypoints.size() == 1 ? "" : "s",
                    navState.set.routes.size(), navState.set.routes.size() == 1 ? "" : "s", routePoints);
  // Added only when the reader dropped points, written from where the first text ended, into what
  // is left of the 160 bytes.
  if (reader.pointsInFile() > reader.pointsKept())
    std::snprintf(text + length, sizeof text - size_t(length), "; %zu of %zu points kept",
                  reader.pointsKept(), reader.pointsInFile());
  message(window, utf8ToUtf16(text).c_str(), u"waypoints read");
}

void saveSet(HWND window) {
  // An empty set is refused before the file dialog opens.
  if (navState.set.waypoints.empty() && navState.set.routes.empty())
    return message(window, u"no waypoint or route to save", u"Error");
  if (!chooseFile(window, u"(*.gpx)\0*.gpx\0", navState.savePath, OFN_CREATEPROMPT | OFN_EXPLORER)) return;
  std::string text = formatNavGpx(navState.set);
  HANDLE file = CreateFileW(navState.savePath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = false;
  if (file != INVALID_HANDLE_VALUE && file != nullptr) {
    DWORD count = 0;
    // Counts as written only when WriteFile succeeds and every byte of the text went out; a short
    // write is a failure.
    written = WriteFile(file, text.data(), DWORD(text.size()), &count, nullptr) && count == text.size();
    // The old file is replaced only when the new one closes complete.
    if (!CloseHandle(file)) written = false;
  }
  // This one message covers a failed open, write or close.
  if (!written) message(window, u"can't write GPX file", u"Error");
}

// ---------------------------------------------------------------- the point dialog

void openPoint(HWND window, const Waypoint& point, int waypoint) {
  // The dialog works on its own copy of the point, and an unnamed point gets the next free WP name
  // before the dialog shows it.
  pointRequest.point = point;
  pointRequest.waypoint = waypoint;
  if (pointRequest.point.name.empty()) pointRequest.point.name = freshName();
  runDialog(window, IDD_NAV_POINT, NavPointDialog);
}

// ---------------------------------------------------------------- the list dialogs

size_t listSize() {
  // Counts whichever list listKind picks, so every list helper depends on openList having set it.
  return listKind == ListKind::waypoints ? navState.set.waypoints.size() : navState.set.routes.size();
}

// An unnamed entry is shown by its one-based place, so the third entry, if unnamed, reads "route
// 3".
std::string entryName(size_t i) {
  const std::string& name =
      listKind == ListKind::waypoints ? navState.set.waypoints[i].name : navState.set.routes[i].name;
  return name.empty() ? (listKind == ListKind::waypoints ? "waypoint " : "route ") + std::to_string(i + 1)
                      : name;
}

// One row: its number, its name, and how far a waypoint is or how many
// points a route has.
std::string entryText(size_t i, const NavFix& fix) {
  // A row starts with its one-based number; a waypoint's distance is added only when there is a
  // fix and distanceAndBearing succeeds, and otherwise the row ends at the name.
  std::string text = std::to_string(i + 1) + "  " + entryName(i);
  if (listKind == ListKind::waypoints) {
    const Waypoint& w = navState.set.waypoints[i];
    double distance, bearing;
    if (fix.hasFix &&
        distanceAndBearing(fix.latitude, fix.longitude, w.latitude, w.longitude, distance, bearing))
      text += "  " + formatNavDistance(distance);
  } else {
    size_t points = navState.set.routes[i].points.size();
    // A route of one point reads "(1 point)" and one of four reads "(4 points)".
    text += "  (" + std::to_string(points) + (points == 1 ? " point)" : " points)");
  }
  return text;
}

// One fix is read for all rows, so every distance is measured from the same position, and rows are
// added in set order because actOnChoice takes the list box index as the set index.
void fillList(HWND dialog) {
  const NavFix fix = currentNavFix();
  for (size_t i = 0; i < listSize(); ++i)
    SendDlgItemMessageW(dialog, IDC_NAV_LIST, LB_ADDSTRING, 0,
                        LPARAM(utf8ToUtf16(entryText(i, fix)).c_str()));
  SendDlgItemMessageW(dialog, IDC_NAV_LIST, LB_SETCURSEL, WPARAM(chosen), 0);
}

bool actOnChoice(HWND dialog) {
  // When nothing is selected, LB_GETCURSEL gives the negative LB_ERR, which this check catches;
  // returning false keeps the dialog open.
  LRESULT choice = SendDlgItemMessageW(dialog, IDC_NAV_LIST, LB_GETCURSEL, 0, 0);
  if (choice < 0 || size_t(choice) >= listSize()) {
    message(dialog, u"no such entry in the list");
    return false;
  }
  if (listKind == ListKind::waypoints) {
    goToWaypoint(navState.set.waypoints[size_t(choice)]);
  } else if (!followRoute(int(choice), joinNearest, currentNavFix())) {
    message(dialog, u"the route has no point");
    return false;
  }
  return true;
}

// The entry the list starts on: what is being gone to or followed, else the first.
int currentEntry() {
  // The range check keeps an out-of-date navState.route from picking a row that does not exist.
  if (listKind == ListKind::routes)
    return navState.mode == NavMode::Route && navState.route >= 0 && size_t(navState.route) < listSize()
               ? navState.route
               : 0;
  if (navState.mode != NavMode::GoTo) return 0;
  // The target is a copy of the waypoint gone to.
  const Waypoint& target = navState.target;
  // A waypoint matches only when its name, latitude and longitude are all equal; of several equal
  // entries the first wins, and no match gives row 0.
  for (size_t i = 0; i < navState.set.waypoints.size(); ++i) {
    const Waypoint& w = navState.set.waypoints[i];
    if (w.name == target.name && w.latitude == target.latitude && w.longitude == target.longitude)
      return int(i);
  }
  return 0;
}

// The globals are set before any early return; an empty list only shows a message.
void openList(HWND window, ListKind kind, bool nearest) {
  listKind = kind;
  joinNearest = nearest;
  if (kind == ListKind::waypoints) {
    if (navState.set.waypoints.empty()) return message(window, u"no waypoint loaded");
    chosen = currentEntry();
    runDialog(window, IDD_NAV_WAYPOINTS, NavListDialog);
    return;
  }
  if (navState.set.routes.empty()) return message(window, u"no route loaded");
  // One route needs no choosing.
  if (navState.set.routes.size() == 1) {
    followRoute(0, nearest, currentNavFix());
    return;
  }
  chosen = currentEntry();
  runDialog(window, IDD_NAV_ROUTES, NavListDialog);
}

void markHere(HWND window) {
  // Without a fix nothing opens; otherwise a new point opens at the fix, unnamed so openPoint
  // names it, with index -1 so that OK appends it.
  if (!gpsFix.hasFix) return message(window, u"no fix to mark");
  openPoint(window, Waypoint{gpsFix.latitude, gpsFix.longitude, {}, {}}, -1);
}

}  // namespace

// WM_INITDIALOG fills in the position and name from pointRequest; OK and Go both take the trimmed
// name and keep the old one when the box is left blank.
INT_PTR NavPointDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    centreDialog(dialog);
    setText(dialog, IDC_NAV_POSITION,
            positionText(pointRequest.point.latitude, pointRequest.point.longitude));
    setText(dialog, IDC_NAV_NAME, pointRequest.point.name);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (id != IDOK && id != IDC_NAV_GOTO) return FALSE;
  std::string name = trimmed(controlText(dialog, IDC_NAV_NAME));
  if (!name.empty()) pointRequest.point.name = name;
  // OK with an index in range renames only that waypoint and leaves its position as it was; -1 or
  // an index out of range appends the point as a new one.
  if (id == IDOK) {
    std::vector<Waypoint>& waypoints = navState.set.waypoints;
    if (pointRequest.waypoint >= 0 && size_t(pointRequest.waypoint) < waypoints.size())
      waypoints[size_t(pointRequest.waypoint)].name = pointRequest.point.name;
    else
      waypoints.push_back(pointRequest.point);
    setChanged();
  } else {
    // Go goes to the point without adding it to the set, so the set version is not bumped.
    goToWaypoint(pointRequest.point);
  }
  // The dialog's result is the id of the button that closed it.
  EndDialog(dialog, id);
  return TRUE;
}

INT_PTR NavListDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    centreDialog(dialog);
    fillList(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_NAV_LIST:
      // A tap only chooses; a double tap goes at once, as Go does.
      if (HIWORD(wParam) != LBN_DBLCLK) return TRUE;
      [[fallthrough]];
    case IDOK:
      if (actOnChoice(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
  }
  return FALSE;
}

// Any other id returns false without an update; every command handled here is followed by
// UpdateWindow.
bool handleNavigationCommand(HWND window, int id) {
  switch (id) {
    case IDM_NAV_LOAD: loadSet(window); break;
    case IDM_NAV_SAVE: saveSet(window); break;
    case IDM_NAV_MARK: markHere(window); break;
    case IDM_NAV_GOTO: openList(window, ListKind::waypoints, false); break;
    case IDM_NAV_ROUTE: openList(window, ListKind::routes, false); break;
    case IDM_NAV_ROUTE_NEAREST: openList(window, ListKind::routes, true); break;
    case IDM_NAV_NEXT: skipToNextPoint(GetTickCount()); break;
    case IDM_NAV_STOP: stopNavigation(); break;
    // Route following is stopped before the set is emptied, as in loadSet; a go-to is left
    // running.
    case IDM_NAV_CLEAR:
      if (navState.mode == NavMode::Route) stopNavigation();
      navState.set = NavSet{};
      setChanged();
      break;
    case IDM_NAV_RADIUS_20: navState.arrivalRadius = 20; break;
    case IDM_NAV_RADIUS_50: navState.arrivalRadius = 50; break;
    case IDM_NAV_RADIUS_100: navState.arrivalRadius = 100; break;
    case IDM_NAV_RADIUS_200: navState.arrivalRadius = 200; break;
    case IDM_NAV_RADIUS_500: navState.arrivalRadius = 500; break;
    default: return false;
  }
  UpdateWindow(window);
  return true;
}

// Ignored when no map is loaded. A press that navPointAt matches opens the point it returns, with
// its index; anywhere else the screen point goes to the canvas and then to latitude and longitude
// and opens a new point, and a canvas point with no position opens nothing.
void navigationPressAt(HWND window, int x, int y) {
  if (mapCanvas.mapLoaded == 0) return;
  Waypoint found;
  int waypoint = -1;
  if (navPointAt(x, y, found, waypoint)) return openPoint(window, found, waypoint);
  ScreenPosition canvas = screenToCanvas(x, y);
  double latitude, longitude;
  if (!canvasToLonLat(canvas.x, canvas.y, latitude, longitude)) return;
  openPoint(window, Waypoint{latitude, longitude, {}, {}}, -1);
}

// Copies the GPS position even when there is no fix, so readers must check hasFix first; the tick
// is taken now.
NavFix currentNavFix(double speedKmh) {
  NavFix fix;
  fix.hasFix = gpsFix.hasFix != 0;
  fix.latitude = gpsFix.latitude;
  fix.longitude = gpsFix.longitude;
  fix.speedKmh = speedKmh;
  fix.tick = GetTickCount();
  return fix;
}
