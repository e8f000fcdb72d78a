// Menu 102: the command bar's menu, every popup with its items.
#include "core/command_ids.h"
#include "resources/resource_data.h"

namespace {

// A command entry: its identifier, and no children.
constexpr MenuItemTemplate item(const char16_t* text, int id) { return {text, UINT(id), nullptr, 0}; }
// A popup entry has identifier 0, a pointer to its children, and their count taken from the array
// bound.
template <int N>
constexpr MenuItemTemplate popup(const char16_t* text, const MenuItemTemplate (&items)[N]) {
  return {text, 0, items, N};
}

// An '&' marks the following letter as the item's mnemonic.
constexpr MenuItemTemplate fileMenu[] = {
    item(u"Load", IDM_FILE_LOAD),
    item(u"Load map set", IDM_FILE_LOAD_SET),
    item(u"&About", IDM_ABOUT),
    item(u"E&xit", IDM_EXIT),
};

// Ten ports, each with an identifier of its own; the text is only the digit.
constexpr MenuItemTemplate comMenu[] = {
    item(u"0", IDM_COM0), item(u"1", IDM_COM1), item(u"2", IDM_COM2), item(u"3", IDM_COM3),
    item(u"4", IDM_COM4), item(u"5", IDM_COM5), item(u"6", IDM_COM6), item(u"7", IDM_COM7),
    item(u"8", IDM_COM8), item(u"9", IDM_COM9),
};
// Force sits among the rates as a command of its own.
constexpr MenuItemTemplate baudMenu[] = {
    item(u"4800", IDM_BAUD_4800),   item(u"9600", IDM_BAUD_9600),   item(u"19200", IDM_BAUD_19200),
    item(u"38400", IDM_BAUD_38400), item(u"57600", IDM_BAUD_57600), item(u"115200", IDM_BAUD_115200),
    item(u"Force", IDM_FORCE),
};
// Each text gives data bits, parity letter and stop bits: 7E1 is seven data bits, even parity and
// one stop bit.
constexpr MenuItemTemplate parityMenu[] = {
    item(u"8N1", IDM_8N1), item(u"7N1", IDM_7N1), item(u"8E1", IDM_8E1),
    item(u"7E1", IDM_7E1), item(u"8O1", IDM_8O1), item(u"7O1", IDM_7O1),
};
// Set holds three popups and one plain command, OFF, beside them.
constexpr MenuItemTemplate setMenu[] = {
    popup(u"Com", comMenu),
    popup(u"Baud", baudMenu),
    popup(u"parity", parityMenu),
    item(u"OFF", IDM_OFF),
};

constexpr MenuItemTemplate zoomMenu[] = {
    item(u"x1", IDM_ZOOM_X1),
    item(u"x1/2", IDM_ZOOM_HALF),
    item(u"x2", IDM_ZOOM_X2),
};
constexpr MenuItemTemplate trackMenu[] = {
    item(u"on", IDM_TRACK_ON),
    item(u"off", IDM_TRACK_OFF),
    item(u"clear", IDM_TRACK_CLEAR),
    item(u"cursor", IDM_TRACK_CURSOR),
};
constexpr MenuItemTemplate freqMenu[] = {
    item(u"high", IDM_FREQ_HIGH),
    item(u"std", IDM_FREQ_STD),
    item(u"low", IDM_FREQ_LOW),
};
// A popup can sit among commands: freq is the fourth entry here and opens a submenu of its own.
constexpr MenuItemTemplate autologMenu[] = {
    item(u"off", IDM_AUTOLOG_OFF),       item(u"on", IDM_AUTOLOG_ON),
    item(u"cursor", IDM_AUTOLOG_CURSOR), popup(u"freq", freqMenu),
    item(u"clear", IDM_AUTOLOG_CLEAR),   item(u"display", IDM_AUTOLOG_DISPLAY),
    item(u"info", IDM_AUTOLOG_INFO),     item(u"save", IDM_AUTOLOG_SAVE),
    item(u"load", IDM_AUTOLOG_LOAD),     item(u"erase", IDM_AUTOLOG_ERASE),
};

constexpr MenuItemTemplate sizeMenu[] = {
    item(u"2048", IDM_SIZE_2048),
    item(u"1024", IDM_SIZE_1024),
    item(u"512", IDM_SIZE_512),
};
constexpr MenuItemTemplate autoColorMenu[] = {
    item(u"on", IDM_AUTOCOLOR_ON),
    item(u"off", IDM_AUTOCOLOR_OFF),
};
constexpr MenuItemTemplate textMenu[] = {
    item(u"on", IDM_TEXT_ON),
    item(u"off", IDM_TEXT_OFF),
};
// Sizes 2 to 4 take their identifiers by offset from IDM_PEN_1, while 5 uses IDM_PEN_5. The five
// identifiers are therefore consecutive only if IDM_PEN_5 equals IDM_PEN_1 + 4.
constexpr MenuItemTemplate penSizeMenu[] = {
    item(u"1", IDM_PEN_1),     item(u"2", IDM_PEN_1 + 1), item(u"3", IDM_PEN_1 + 2),
    item(u"4", IDM_PEN_1 + 3), item(u"5", IDM_PEN_5),
};
constexpr MenuItemTemplate penColorMenu[] = {
    item(u"blue", IDM_COLOR_BLUE),   item(u"red", IDM_COLOR_RED),       item(u"green", IDM_COLOR_GREEN),
    item(u"cyan", IDM_COLOR_CYAN),   item(u"yellow", IDM_COLOR_YELLOW), item(u"pink", IDM_COLOR_PINK),
    item(u"white", IDM_COLOR_WHITE), item(u"black", IDM_COLOR_BLACK),   item(u"grey", IDM_COLOR_GREY),
};
constexpr MenuItemTemplate intensityMenu[] = {
    item(u"bright", IDM_BRIGHT),
    item(u"dim", IDM_DIM),
};
// Only load is a command here; the other six entries each open a popup.
constexpr MenuItemTemplate shapeMenu[] = {
    item(u"load", IDM_SHAPE_LOAD),      popup(u"size", sizeMenu),        popup(u"auto color", autoColorMenu),
    popup(u"text", textMenu),           popup(u"pen size", penSizeMenu), popup(u"pen color", penColorMenu),
    popup(u"intensity", intensityMenu),
};

constexpr MenuItemTemplate viewMenu[] = {
    item(u"north", IDM_VIEW_NORTH),
    item(u"east", IDM_VIEW_EAST),
    item(u"south", IDM_VIEW_SOUTH),
    item(u"west", IDM_VIEW_WEST),
};
constexpr MenuItemTemplate eyeMenu[] = {
    item(u"0 deg", IDM_EYE_0),   item(u"30 deg", IDM_EYE_30), item(u"45 deg", IDM_EYE_45),
    item(u"60 deg", IDM_EYE_60), item(u"75 deg", IDM_EYE_75),
};
// Only the x1 entry carries its scale in its text; the others give just the factor.
constexpr MenuItemTemplate srtmZoomMenu[] = {
    item(u"x1(93m/px)", IDM_SRTM_ZOOM_1),
    item(u"x2", IDM_SRTM_ZOOM_2),
    item(u"x4", IDM_SRTM_ZOOM_4),
    item(u"x8", IDM_SRTM_ZOOM_8),
};
constexpr MenuItemTemplate verticalScaleMenu[] = {
    item(u"z x 1", IDM_VSCALE_1),
    item(u"z x 2", IDM_VSCALE_2),
    item(u"z x 4", IDM_VSCALE_4),
};
// V.scale sits four popups down from the bar: Tools, SRTM, opt, then V.scale.
constexpr MenuItemTemplate optMenu[] = {
    item(u"pseudo", IDM_OPT_PSEUDO),   item(u"lit gray", IDM_OPT_LITGRAY),
    item(u"wire ps", IDM_OPT_WIREPS),  item(u"wire lit", IDM_OPT_WIRELIT),
    item(u"texture", IDM_OPT_TEXTURE), popup(u"V.scale", verticalScaleMenu),
};
constexpr MenuItemTemplate srtmMenu[] = {
    item(u"draw3D", IDM_SRTM_DRAW3D), item(u"load", IDM_SRTM_LOAD), popup(u"view", viewMenu),
    popup(u"eye", eyeMenu),           popup(u"zoom", srtmZoomMenu), popup(u"opt", optMenu),
};

// IDM_NIGHT here is the same command the N accelerator sends.
constexpr MenuItemTemplate drivingMenu[] = {
    item(u"north up", IDM_NORTH_UP),
    item(u"course up", IDM_COURSE_UP),
    item(u"night", IDM_NIGHT),
    item(u"metric", IDM_UNITS_METRIC),
    item(u"nautical", IDM_UNITS_NAUTICAL),
    item(u"imperial", IDM_UNITS_IMPERIAL),
};

constexpr MenuItemTemplate recordTrackMenu[] = {
    item(u"on", IDM_RECORD_TRACK_ON),
    item(u"off", IDM_RECORD_TRACK_OFF),
};
constexpr MenuItemTemplate recordNmeaMenu[] = {
    item(u"on", IDM_RECORD_NMEA_ON),
    item(u"off", IDM_RECORD_NMEA_OFF),
};
// Each recording kind gets its own on/off popup with separate identifiers.
constexpr MenuItemTemplate recordMenu[] = {
    popup(u"GPX track", recordTrackMenu),
    popup(u"NMEA log", recordNmeaMenu),
};

// Commands and popups are mixed at one level. TbarON and TbarOFF are two separate commands rather
// than an on/off popup.
constexpr MenuItemTemplate toolsMenu[] = {
    popup(u"zoom", zoomMenu),     item(u"Invert", IDM_INVERT),    popup(u"driving", drivingMenu),
    popup(u"Track", trackMenu),   popup(u"Autolog", autologMenu), item(u"Manlog", IDM_MANLOG),
    item(u"NMEA", IDM_NMEA),      popup(u"Shape", shapeMenu),     popup(u"SRTM", srtmMenu),
    item(u"TbarON", IDM_TBAR_ON), item(u"TbarOFF", IDM_TBAR_OFF), popup(u"Record", recordMenu),
};

// Each radius is a command with an identifier of its own, listed from 20 m up to 500 m.
constexpr MenuItemTemplate arrivalMenu[] = {
    item(u"20 m", IDM_NAV_RADIUS_20),   item(u"50 m", IDM_NAV_RADIUS_50),
    item(u"100 m", IDM_NAV_RADIUS_100), item(u"200 m", IDM_NAV_RADIUS_200),
    item(u"500 m", IDM_NAV_RADIUS_500),
};
// Ten entries; arrival is the only popup among them.
constexpr MenuItemTemplate navigateMenu[] = {
    item(u"load", IDM_NAV_LOAD),       item(u"save", IDM_NAV_SAVE),
    item(u"mark", IDM_NAV_MARK),       item(u"go to", IDM_NAV_GOTO),
    item(u"route", IDM_NAV_ROUTE),     item(u"route, nearest", IDM_NAV_ROUTE_NEAREST),
    item(u"next point", IDM_NAV_NEXT), item(u"stop", IDM_NAV_STOP),
    item(u"clear", IDM_NAV_CLEAR),     popup(u"arrival", arrivalMenu),
};

// Go, Stp, Trk, 3D and Clr sit on the bar itself and run their commands with no popup. File, Set,
// Tools and Navigate open popups.
constexpr MenuItemTemplate menuBar[] = {
    popup(u"&File", fileMenu), popup(u"Se&t", setMenu),    item(u"&Go", IDM_GO),
    item(u"Stp", IDM_STP),     item(u"Trk", IDM_TRK),      item(u"3D", IDM_3D),
    item(u"Clr", IDM_CLR),     popup(u"Tools", toolsMenu), popup(u"&Navigate", navigateMenu),
};

}  // namespace

// This counts only the bar's nine top-level entries. Every nested popup carries its own count from
// popup().
const MenuResource kestraMenus[1] = {
    {IDM_MENU, {menuBar, int(sizeof menuBar / sizeof menuBar[0])}},
};
