// Placeholders until the GPS link lands; delete this file when it does.
#include "gps/gga_parser.h"
#include "gps/gps_fix.h"
#include "gps/gps_status.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_window.h"
#include "gps/receiver.h"
#include "gps/serial_link.h"
#include "gps/serial_port.h"

// Define the shared link, receiver and fix objects with their default values; every function below
// does nothing and returns zero, or a value-initialised status.
SerialLink serialLink;
NmeaReceiver nmeaReceiver;
GpsFix gpsFix;
void openPort(HWND, int) {}
void setBaudRate(DWORD) {}
void forceNmeaWarnings(HWND) {}
void selectFrameFormat(int) {}
void closePort(HWND) {}
void startGps(HWND) {}
void stopGps(HWND) {}
int gpsReceiveStep() { return 0; }
int parseGga() { return 0; }
INT_PTR nmeaOutputProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
GpsStatus currentGpsStatus() { return {}; }
