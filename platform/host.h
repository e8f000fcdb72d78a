// How the Linux host configures the platform layer: the options the handheld's
// drivers and registry decided, and the few hooks the host wires in.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/units.h"

struct HostOptions {
  bool headless = false;
  std::string scriptPath;      // --script FILE
  std::string transcriptPath;  // --transcript FILE (empty: standard output)
  int screenWidth = 320;       // --screen WxH (headless)
  int screenHeight = 240;
  int windowWidth = 0;  // --window WxH (0: full screen)
  int windowHeight = 0;
  std::map<int, std::string> comPorts;  // --com N=DEVICE
  int mapMemoryMb = 0;                  // --map-memory MB (0: the default)
};

// Parses the host options. On a wrong option returns false and fills `error`
// with a clear message; `--help`, `--version` and `--list-ports` set the flags.
struct HostCommandLine {
  HostOptions options;
  bool help = false;
  bool version = false;
  bool listPorts = false;
};
bool parseHostOptions(int argc, char** argv, HostCommandLine& out, std::string& error);
std::string hostUsageText();

// Starts the chosen backend. False (with a message on standard error) when it
// cannot start, e.g. no display for the real window.
bool platformStart(const HostOptions& options);
void platformStop();

// Port table (port N -> device text) as built from the options and the devices
// present; `--list-ports` prints it.
void portTableConfigure(const std::map<int, std::string>& comPorts);
std::string portTableListing();

// Hooks filled by the host entry, so the platform can show program state
// without knowing the program: the transcript's `dump` line, the map canvas
// for `canvas FILE.png`, and the status strip's text.
using DumpProvider = std::string (*)();
using CanvasProvider = HBITMAP (*)();
struct GpsStatus {
  std::string port;      // "COM0 /dev/ttyUSB0" or "" when none held
  std::string settings;  // "4800 8N1"
  bool running = false;
  bool hasFix = false;
  // What the receiver says besides the position; negative where it has not said.
  std::string fixType;  // "2D", "3D", "DGPS", "RTK" or ""
  int satellitesUsed = -1;
  int satellitesInView = -1;
  double hdop = -1.0;
  double speedKmh = -1.0;
  double course = -1.0;      // degrees true
  bool hasPosition = false;  // a fix came this run: the position and its age below hold
  double latitude = 0.0;
  double longitude = 0.0;
  long long fixAgeMs = 0;
  // Words the strip shows before the figures: on the link ("no data from
  // COM0") and on the program's own state ("log journal not written"); ""
  // when all is well.
  std::string notice;
  // Where navigation is taking the user: the target and its figures, or
  // what just happened ("arrived at ..."); "" when not going anywhere.
  std::string navigation;
};
using StatusProvider = GpsStatus (*)();
// What the real window's overlay needs of the map view.
struct ViewStatus {
  bool mapShown = false;
  double metresPerPixel = 0.0;  // across one screen pixel at the view centre; 0 when not known
  // Where a metre due north and a metre due east go on the screen at the view
  // centre, in screen pixels (y down): a turned or sheared map turns the
  // course arrow with it. North up unless the map says otherwise.
  double northX = 0.0, northY = -1.0;
  double eastX = 1.0, eastY = 0.0;
  // The screen point the position marker is centred on; negative: the middle.
  int markerX = -1, markerY = -1;
  bool night = false;  // the night palette
  UnitSystem units = UnitSystem::Metric;
};
// The screen direction of a true course (degrees clockwise from north) as
// the view shows it, degrees clockwise from the screen's up; negative stays
// negative (no course).
double courseOnScreen(double course, const ViewStatus& view);
using ViewStatusProvider = ViewStatus (*)();
void setDumpProvider(DumpProvider provider);
void setCanvasProvider(CanvasProvider provider);
void setStatusProvider(StatusProvider provider);
void setViewStatusProvider(ViewStatusProvider provider);
// The program's resource module, registered at start-up: the real window
// takes the icons its dialogs show from here.
void setProgramModule(HINSTANCE module);

// Writes a bitmap as a PNG file; false on failure.
bool writeBitmapPng(HBITMAP bitmap, const std::string& path);
