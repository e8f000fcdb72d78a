// The Linux host: reads the host options, configures the platform layer and
// runs the program.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "core/map_canvas.h"
#include "logs/recording.h"
#include "map/view_status.h"
#include "platform/backend.h"
#include "platform/host.h"
#include "resources/resources.h"

#ifndef KESTRA_VERSION
#define KESTRA_VERSION "0.2.0"
#endif

namespace {

HBITMAP currentCanvas() { return mapCanvas.pictureBitmap; }

}  // namespace

int main(int argc, char** argv) {
  HostCommandLine commandLine;
  std::string error;
  if (!parseHostOptions(argc, argv, commandLine, error)) {
    std::fprintf(stderr, "kestra: %s\n", error.c_str());
    return 2;
  }
  if (commandLine.help) {
    std::fputs(hostUsageText().c_str(), stdout);
    return 0;
  }
  if (commandLine.version) {
    std::printf("kestra %s\n", KESTRA_VERSION);
    return 0;
  }

  portTableConfigure(commandLine.options.comPorts);
  if (commandLine.listPorts) {
    std::fputs(portTableListing().c_str(), stdout);
    return 0;
  }

  setDumpProvider(dumpState);
  setCanvasProvider(currentCanvas);
  setStatusProvider(programStatus);
  setViewStatusProvider(currentViewStatus);
  setProgramModule(&kestraResources);

#ifdef KESTRA_HAVE_QT
  registerRealBackend(makeWindowModuleBackend);
#endif

  if (!platformStart(commandLine.options)) return 1;
  WCHAR noCommandLine[] = u"";
  const int status = appMain(&kestraResources, nullptr, noCommandLine, SW_SHOW);
  // The track and the NMEA log are written out whole before the program ends.
  finishRecordings();
  platformStop();
  return status;
}
