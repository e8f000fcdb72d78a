// Dialog templates 103, 107, 108, 127 to 133, in dialog units.
#include "core/command_ids.h"
#include "resources/resource_data.h"

#ifndef KESTRA_VERSION
// Used only when the build defines no version of its own. It is joined to the "Version " literal
// at compile time, so it must expand to a string literal.
#define KESTRA_VERSION "0.2.0"
#endif

namespace {

// Every template built by dialog() gets this style: a popup with caption, system menu and modal
// frame. Only the extended style differs from one dialog to another.
constexpr DWORD popupStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Identifier for controls the code never addresses, such as labels; several controls in one dialog
// share it.
constexpr int noId = -1;

// The item count comes from the array's bound, so it cannot fall out of step with the item list.
template <int N>
constexpr DLGTEMPLATE dialog(int id, const char16_t* caption, DWORD exStyle, short cx, short cy,
                             const DLGITEMTEMPLATE (&items)[N]) {
  // Every dialog is placed at 0,0 and uses the 8-point System font.
  return {id, caption, popupStyle, exStyle, 0, 0, cx, cy, u"System", 8, items, N};
}
// This always leaves the last field 0. The About box's icon needs that field set, so its entry is
// written out in full instead.
constexpr DLGITEMTEMPLATE control(DialogItemKind kind, int id, const char16_t* text, short x, short y,
                                  short cx, short cy, DWORD style = 0) {
  return {kind, id, text, x, y, cx, cy, style, 0};
}

// The About box has no buttons: it closes with the OK button in its caption.
constexpr DLGITEMTEMPLATE aboutItems[] = {
    {DialogItemKind::Icon, noId, nullptr, 13, 13, 20, 20, 0, IDI_KESTRA},
    control(DialogItemKind::Static, noId, u"KESTRA3D Ver. 0.2", 38, 10, 70, 8, SS_NOPREFIX),
    control(DialogItemKind::Static, noId, u"GPS moving map", 37, 22, 65, 8),
    control(DialogItemKind::Static, noId, u"Version " KESTRA_VERSION, 13, 37, 82, 8),
};
// The only template here with a non-zero extended style.
constexpr DLGTEMPLATE aboutDialog =
    dialog(IDD_ABOUT, u"About kestra2", WS_EX_CAPTIONOKBTN, 115, 59, aboutItems);

// "Clear" has an identifier of its own so that a cancel request never clears the log.
constexpr DLGITEMTEMPLATE nmeaItems[] = {
    control(DialogItemKind::Edit, IDC_NMEA_EDIT, u"", 7, 0, 121, 75,
            ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL),
    control(DialogItemKind::DefPushButton, IDOK, u"OK", 7, 77, 50, 14),
    control(DialogItemKind::PushButton, IDC_NMEA_CLEAR, u"Clear", 78, 77, 50, 14),
};
// Laid out 7 units in from each side of the 135-wide box: the edit spans 7 to 128, and OK (7 to
// 57) and Clear (78 to 128) line up with its edges. The buttons end at 77 + 14 = 91, the dialog's
// height.
constexpr DLGTEMPLATE nmeaDialog = dialog(IDD_NMEA, u"NMEA output", 0, 135, 91, nmeaItems);

constexpr DLGITEMTEMPLATE manualLogItems[] = {
    control(DialogItemKind::Edit, IDC_MANLOG_EDIT, u"", 7, 0, 119, 76,
            ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN),
    control(DialogItemKind::DefPushButton, IDOK, u"OK", 7, 78, 24, 14),
    control(DialogItemKind::PushButton, IDC_MANLOG_SAVE, u"Save", 41, 78, 23, 14),
    control(DialogItemKind::PushButton, IDC_MANLOG_READ, u"Read", 70, 78, 22, 14),
    control(DialogItemKind::PushButton, IDC_MANLOG_CLEAR, u"Clear", 102, 78, 24, 14),
};
// The four buttons together span 7 to 126, the same width as the edit above them, and end at 92
// within the height of 94.
constexpr DLGTEMPLATE manualLogDialog = dialog(IDD_MANLOG, u"Manual log", 0, 133, 94, manualLogItems);

constexpr DLGITEMTEMPLATE autologSaveItems[] = {
    control(DialogItemKind::Static, noId, u"Save autolog data?", 7, 7, 77, 20),
    control(DialogItemKind::DefPushButton, IDYES, u"Yes", 7, 34, 25, 14),
    control(DialogItemKind::PushButton, IDNO, u"No", 58, 34, 26, 14),
};
// The yes/no confirmations share a pattern: there is no Cancel button, and the No button's right
// edge meets the text's, here 58 + 26 = 84 = 7 + 77.
constexpr DLGTEMPLATE autologSaveDialog = dialog(IDD_AUTOLOG_SAVE, u"Dialog", 0, 91, 55, autologSaveItems);

constexpr DLGITEMTEMPLATE autologLoadItems[] = {
    control(DialogItemKind::Static, noId, u"Load autolog file? This will erase the current logged data.", 7,
            7, 80, 35),
    control(DialogItemKind::DefPushButton, IDYES, u"Yes", 7, 43, 25, 14),
    control(DialogItemKind::PushButton, IDNO, u"No", 62, 43, 25, 14),
};
// A taller text (35) holds the longer question. No ends at 62 + 25 = 87, the text's right edge.
constexpr DLGTEMPLATE autologLoadDialog = dialog(IDD_AUTOLOG_LOAD, u"Dialog", 0, 94, 64, autologLoadItems);

constexpr DLGITEMTEMPLATE shapeLoadItems[] = {
    control(DialogItemKind::Static, noId,
            u"Load shape file? You can keep loading many layers of shape files sequentially.", 7, 7, 83, 35),
    control(DialogItemKind::DefPushButton, IDYES, u"Yes", 7, 47, 25, 14),
    control(DialogItemKind::PushButton, IDNO, u"No", 65, 47, 25, 14),
};
// Same pattern: 65 + 25 = 90 = 7 + 83.
constexpr DLGTEMPLATE shapeLoadDialog = dialog(IDD_SHAPE_LOAD, u"Dialog", 0, 97, 68, shapeLoadItems);

constexpr DLGITEMTEMPLATE terrainLoadItems[] = {
    control(DialogItemKind::Static, noId, u"Load SRTM 90m hgt file?", 7, 7, 64, 20),
    control(DialogItemKind::DefPushButton, IDYES, u"Yes", 7, 34, 25, 14),
    control(DialogItemKind::PushButton, IDNO, u"No", 46, 34, 25, 14),
};
constexpr DLGTEMPLATE terrainLoadDialog = dialog(IDD_TERRAIN_LOAD, u"Dialog", 0, 78, 55, terrainLoadItems);

// A point to keep or go to: where it is, its name, and the two choices.
constexpr DLGITEMTEMPLATE navPointItems[] = {
    control(DialogItemKind::Static, IDC_NAV_POSITION, u"", 7, 5, 121, 10, SS_NOPREFIX),
    control(DialogItemKind::Static, noId, u"Name", 7, 19, 24, 10),
    control(DialogItemKind::Edit, IDC_NAV_NAME, u"", 33, 17, 95, 13, WS_BORDER),
    control(DialogItemKind::DefPushButton, IDOK, u"Save", 7, 37, 36, 14),
    control(DialogItemKind::PushButton, IDC_NAV_GOTO, u"Go to", 49, 37, 36, 14),
    control(DialogItemKind::PushButton, IDCANCEL, u"Cancel", 92, 37, 36, 14),
};
// Save is the default button, so Enter saves. Go to has an identifier of its own, so it is told
// apart from both IDOK and IDCANCEL. The position line starts empty.
constexpr DLGTEMPLATE navPointDialog = dialog(IDD_NAV_POINT, u"Waypoint", 0, 135, 58, navPointItems);

// Every entry one a row, to tap and go, or to go to at once with a double tap.
constexpr DLGITEMTEMPLATE navListItems[] = {
    control(DialogItemKind::ListBox, IDC_NAV_LIST, u"", 7, 3, 121, 72, LBS_NOTIFY | WS_BORDER | WS_VSCROLL),
    control(DialogItemKind::DefPushButton, IDOK, u"Go", 7, 79, 58, 14),
    control(DialogItemKind::PushButton, IDCANCEL, u"Cancel", 70, 79, 58, 14),
};
// Both list dialogs are built from the one item array, so they have the same control identifiers.
// They differ only in identifier and caption.
constexpr DLGTEMPLATE navWaypointsDialog = dialog(IDD_NAV_WAYPOINTS, u"Go to", 0, 135, 98, navListItems);
constexpr DLGTEMPLATE navRoutesDialog = dialog(IDD_NAV_ROUTES, u"Follow route", 0, 135, 98, navListItems);

}  // namespace

// The bound 10 must match the extern declaration in resource_data.h. The entries are pointers to
// the templates above.
const DLGTEMPLATE* const kestraDialogs[10] = {
    &aboutDialog,     &nmeaDialog,        &manualLogDialog, &autologSaveDialog,  &autologLoadDialog,
    &shapeLoadDialog, &terrainLoadDialog, &navPointDialog,  &navWaypointsDialog, &navRoutesDialog,
};
