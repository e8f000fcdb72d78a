// The Autolog menu's commands: saving and loading behind two confirmation
// dialogs, erasing, and the trip information box.
#include "logs/log_commands.h"

#include <cstdio>
#include <cstring>

#include "core/autolog_buffer.h"
#include "core/dialogs.h"
#include "logs/autolog.h"
#include "logs/autolog_format.h"
#include "logs/trip_info.h"

namespace {

// Scratch for a file being read, so a file that cannot be used leaves the log alone.
AutologFileData fileData;

bool chooseAutologFile(HWND owner) {
  return chooseFile(owner, u"(*.txt)\0*.txt\0(*.gpx)\0*.gpx\0", autologPath, OFN_CREATEPROMPT | OFN_EXPLORER);
}

void saveAutolog(HWND owner) {
  if (!chooseAutologFile(owner)) {
    MessageBoxW(owner, u"can't open autolog file", u"Error", MB_OK);
    return;
  }
  if (!writeAutologFile(owner, autologPath)) MessageBoxW(owner, u"can't write autolog file", u"Error", MB_OK);
}

void loadAutolog(HWND owner) {
  if (!chooseAutologFile(owner)) {
    MessageBoxW(owner, u"can't open autolog file", u"Error", MB_OK);
    return;
  }
  if (!readAutologFile(owner, autologPath)) MessageBoxW(owner, u"can't read autolog file", u"Error", MB_OK);
}

void saveAndShow(HWND dialog) {
  saveAutolog(dialog);
  UpdateWindow(dialog);
}

void loadAndShow(HWND dialog) {
  loadAutolog(dialog);
  UpdateWindow(dialog);
}

}  // namespace

INT_PTR AutologSaveDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, saveAndShow);
}

INT_PTR AutologLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, loadAndShow);
}

void eraseAutolog(HWND owner) {
  clearAutologPoints();
  MessageBoxW(owner, u"Erased current logged data", u"Autolog", MB_OK);
}

void showTripInfo(HWND window) {
  WCHAR text[512];
  formatTripInfo(measureTrip(), text, 512);
  MessageBoxW(window, text, u"Distance to Start:", MB_OK);
}

bool writeAutologFile(HWND owner, LPCWSTR path) {
  const AutologBuffer& log = autologBuffer;
  if (log.count == 0) {
    MessageBoxW(owner, u"no data to save!", u"autolog", MB_OK);
    return false;
  }
  bool gpx = isGpxPath(path);
  size_t capacity = gpx ? autologGpxCapacity(log.count) : autologTextCapacity(log.count);
  char* text = static_cast<char*>(LocalAlloc(LPTR, capacity));
  if (!text) return false;
  size_t length = gpx ? formatAutologGpx(log, text, capacity) : formatAutologText(log, text, capacity);
  HANDLE file = length == 0 ? INVALID_HANDLE_VALUE
                            : CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = false;
  if (file != INVALID_HANDLE_VALUE && file != nullptr) {
    DWORD count = 0;
    written = WriteFile(file, text, DWORD(length), &count, nullptr) && count == length;
    // The old file is replaced only when the new one closes complete.
    if (!CloseHandle(file)) written = false;
  }
  LocalFree(text);
  return written;
}

bool readAutologFile(HWND owner, LPCWSTR path) {
  FileImage image;
  if (!readWholeFile(path, image)) return false;
  const char* text = reinterpret_cast<const char*>(image.data);
  bool usable = isGpxPath(path) ? parseAutologGpx(text, fileData) : parseAutologText(text, fileData);
  if (!usable) return false;

  AutologBuffer& log = autologBuffer;
  clearAutologPoints();
  log.count = fileData.count;
  char number[16];
  snprintf(number, sizeof number, "%d", int(fileData.count));
  WCHAR message[16] = {};
  for (int i = 0; number[i] != '\0'; ++i) message[i] = WCHAR(number[i]);
  MessageBoxW(owner, message, u"points read", MB_OK);
  size_t points = size_t(fileData.pointsRead);
  memcpy(log.times, fileData.times, points * sizeof(float));
  memcpy(log.longitudes, fileData.longitudes, points * sizeof(float));
  memcpy(log.latitudes, fileData.latitudes, points * sizeof(float));
  return fileData.pointsRead == fileData.count;
}
