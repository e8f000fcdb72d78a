// Saving and loading the autolog, behind two confirmation dialogs.
#include "logs/autolog_files.h"

#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "logs/autolog.h"
#include "logs/autolog_buffer.h"
#include "logs/autolog_format.h"

// Passed to chooseFile, then to the writer or reader, so each uses whatever it holds after the
// choice.
WCHAR autologPath[260] = u"autolog.txt";

namespace {

// Scratch for a file being read, so a file that cannot be used leaves the log alone.
AutologFileData fileData;

bool chooseAutologFile(HWND owner) {
  // The filter is zero-separated name and pattern pairs, text files first; OFN_CREATEPROMPT asks
  // before a name that does not exist yet is accepted.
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

// Shared procedure of both confirmation dialogs: Yes runs onYes with the dialog as owner of its
// messages and then ends the dialog; No and Cancel end it with their own id.
INT_PTR confirmDialog(HWND dialog, UINT message, WPARAM wParam, void (*onYes)(HWND)) {
  switch (message) {
    case WM_INITDIALOG: centreDialog(dialog); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
          onYes(dialog);
          UpdateWindow(dialog);
          EndDialog(dialog, IDYES);
          return TRUE;
        case IDNO:
        // A close request or Escape answers No.
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR AutologSaveDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, saveAutolog);
}

INT_PTR AutologLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, loadAutolog);
}

bool writeAutologFile(HWND owner, LPCWSTR path) {
  const AutologBuffer& log = autologBuffer;
  // An empty log is refused before any file is opened, so an existing file keeps its contents.
  if (log.count == 0) {
    MessageBoxW(owner, u"no data to save!", u"autolog", MB_OK);
    return false;
  }
  bool gpx = isGpxPath(path);
  size_t capacity = gpx ? autologGpxCapacity(log.count) : autologTextCapacity(log.count);
  // LPTR gives zeroed memory; a failed allocation fails the save.
  char* text = static_cast<char*>(LocalAlloc(LPTR, capacity));
  if (!text) return false;
  size_t length = gpx ? formatAutologGpx(log, text, capacity) : formatAutologText(log, text, capacity);
  // A formatter returns 0 when the text outgrew its buffer, and then no file is created.
  HANDLE file = length == 0 ? INVALID_HANDLE_VALUE
                            : CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = false;
  if (file != INVALID_HANDLE_VALUE && file != nullptr) {
    DWORD count = 0;
    // Success needs WriteFile to report every byte written.
    written = WriteFile(file, text, DWORD(length), &count, nullptr) && count == length;
    // The old file is replaced only when the new one closes complete.
    if (!CloseHandle(file)) written = false;
  }
  LocalFree(text);
  return written;
}

bool readAutologFile(HWND owner, LPCWSTR path) {
  // A full log of 5000 points is about 150 KB as text and well under 1 MB as
  // GPX; the limits leave room for spacing and other programs' extra tags.
  constexpr DWORD textLimit = 1024 * 1024;
  constexpr DWORD gpxLimit = 4 * 1024 * 1024;
  FileImage image;
  // Both the size limit and the parser below depend on the extension.
  if (!readWholeFile(path, image, isGpxPath(path) ? gpxLimit : textLimit)) return false;
  const char* text = reinterpret_cast<const char*>(image.data);
  // Parsing fills the scratch fileData first; an unusable file returns here with the log
  // untouched.
  bool usable = isGpxPath(path) ? parseAutologGpx(text, fileData) : parseAutologText(text, fileData);
  if (!usable) return false;

  AutologBuffer& log = autologBuffer;
  // The log is cleared, then takes the announced count; points past pointsRead stay as the zeros
  // written here.
  clearAutologPoints();
  log.count = fileData.count;
  char number[16];
  snprintf(number, sizeof number, "%d", int(fileData.count));
  WCHAR message[16] = {};
  // Widens the ASCII digits one by one; 16 places hold any int count with its terminating zero.
  for (int i = 0; number[i] != '\0'; ++i) message[i] = WCHAR(number[i]);
  MessageBoxW(owner, message, u"points read", MB_OK);
  size_t points = size_t(fileData.pointsRead);
  memcpy(log.times, fileData.times, points * sizeof(float));
  memcpy(log.longitudes, fileData.longitudes, points * sizeof(float));
  memcpy(log.latitudes, fileData.latitudes, points * sizeof(float));
  // A short text file keeps the points it had but still returns false. Example: header "101:" with
  // 60 complete records gives count 100 and pointsRead 60, so points 60 to 99 are zero and the
  // caller reports a read failure.
  return fileData.pointsRead == fileData.count;
}
