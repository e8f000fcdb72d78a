// Placeholders until the logs land; delete this file when they do.
#include "logs/autolog.h"
#include "logs/autolog_buffer.h"
#include "logs/autolog_files.h"
#include "logs/manual_log.h"
#include "logs/trip_info.h"

// Defines the autolog buffer and path, and gives each log and trip-info entry point an empty body:
// dialogs return 0, and file reads and writes return false.
AutologBuffer autologBuffer;
WCHAR autologPath[260] = u"autolog.txt";
// placeFix returns this 0 for each fix that lands on the map.
int recordFix(float, float, const char*) { return 0; }
void eraseAutolog(HWND) {}
INT_PTR AutologSaveDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR AutologLoadDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
bool writeAutologFile(HWND, LPCWSTR) { return false; }
bool readAutologFile(HWND, LPCWSTR) { return false; }
INT_PTR ManualLogDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
void showTripInfo(HWND) {}
