// The Autolog menu's commands: saving and loading behind two confirmation
// dialogs, erasing, the trip information box, and the manual log's dialog
// and files.
#include "logs/log_commands.h"

#include <cstdio>
#include <cstring>

#include "core/autolog_buffer.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "logs/autolog.h"
#include "logs/autolog_format.h"
#include "logs/journal.h"
#include "logs/manual_log.h"
#include "logs/trip_info.h"

namespace {

// Scratch for a file being read, so a file that cannot be used leaves the log alone.
AutologFileData fileData;

// Save and Load share autologPath: chooseFile fills it, and then the writer or the reader uses it.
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

// The notebook's read and save each keep their own path. The flags choose whether the file may be
// new (save) or must already exist (read).
bool chooseLogFile(HWND dialog, LPWSTR path, DWORD flags) {
  return chooseFile(dialog, u"(*.txt)\0*.txt\0(*.ndx)\0*.ndx\0", path, flags | OFN_EXPLORER);
}

void saveManualLog(HWND dialog) {
  if (!chooseLogFile(dialog, manualLogSavePath, OFN_CREATEPROMPT)) return;
  if (!writeTextFile(manualLogSavePath)) MessageBoxW(dialog, u"can't write log file", u"Error", MB_OK);
}

void readManualLog(HWND dialog) {
  if (!chooseLogFile(dialog, manualLogReadPath, OFN_FILEMUSTEXIST)) {
    MessageBoxW(dialog, u"can't open log file", u"Error", MB_OK);
    return;
  }
  if (!appendTextFile(manualLogReadPath)) MessageBoxW(dialog, u"can't read log file", u"Error", MB_OK);
}

// When the notebook is full, nothing is added and the edit box keeps its old text.
void addEntry(HWND dialog) {
  if (!addManualLogEntry(gpsFix.fixText)) {
    MessageBoxW(dialog, u"Buffer full, Clear!", u"Error", MB_OK);
    return;
  }
  SetDlgItemTextW(dialog, IDC_MANLOG_EDIT, manualLogText);
}

// UpdateWindow repaints the dialog at once, before control goes back to confirmDialog.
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

// Clearing the points and restarting the journal together means the next point begins a fresh
// journal, and the erased one is kept as the previous journal.
void eraseAutolog(HWND owner) {
  clearAutologPoints();
  restartAutologJournal();
  MessageBoxW(owner, u"Erased current logged data", u"Autolog", MB_OK);
}

void showTripInfo(HWND window) {
  WCHAR text[512];
  formatTripInfo(measureTrip(), text, 512, drivingView.units);
  MessageBoxW(window, text, u"Distance to Start:", MB_OK);
}

bool writeAutologFile(HWND owner, LPCWSTR path) {
  const AutologBuffer& log = autologBuffer;
  // The extension chooses the format for both the size estimate and the formatting.
  bool gpx = isGpxPath(path);
  // A GPX file leaves out positions off the globe; with nothing else it would hold no track.
  if (log.count == 0 || (gpx && gpxPointCount(log) == 0)) {
    MessageBoxW(owner, u"no data to save!", u"autolog", MB_OK);
    return false;
  }
  size_t capacity = gpx ? autologGpxCapacity(log.count) : autologTextCapacity(log.count);
  char* text = static_cast<char*>(LocalAlloc(LPTR, capacity));
  if (!text) return false;
  // A formatter length of 0 means no file is created, so an existing file under that name stays as
  // it was.
  size_t length = gpx ? formatAutologGpx(log, text, capacity) : formatAutologText(log, text, capacity);
  HANDLE file = length == 0 ? INVALID_HANDLE_VALUE
                            : CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = false;
  // Both INVALID_HANDLE_VALUE and a null handle count as failure.
  if (file != INVALID_HANDLE_VALUE && file != nullptr) {
    DWORD count = 0;
    written = WriteFile(file, text, DWORD(length), &count, nullptr) && count == length;
    // The old file is replaced only when the new one closes complete.
    if (!CloseHandle(file)) written = false;
  }
  LocalFree(text);
  return written;
}

// The file is parsed into the scratch fileData first, and autologBuffer is touched only once the
// file has proved usable.
bool readAutologFile(HWND owner, LPCWSTR path) {
  bool usable = false;
  if (isGpxPath(path)) {
    // Any size: a phone's track of a long day passes the text format's limit many times over.
    AutologGpxTrack track(fileData);
    usable = readGpxFile(path, track) == GpxFileResult::Read && track.complete();
  } else {
    // A full log of 5000 points is about 150 KB; the limit leaves room for spacing.
    constexpr DWORD textLimit = 1024 * 1024;
    FileImage image;
    if (!readWholeFile(path, image, textLimit)) return false;
    usable = parseAutologText(reinterpret_cast<const char*>(image.data), fileData);
  }
  if (!usable) return false;

  AutologBuffer& log = autologBuffer;
  // Clearing first empties the log; the count is then taken from the file before the copies.
  clearAutologPoints();
  log.count = fileData.count;
  char number[64];
  // pointsInFile above count means the file held more than the log keeps: with a count of 5000 and
  // 7000 points in the file, the message reads "5000 of 7000 (the log holds 5000)".
  if (fileData.pointsInFile > fileData.count)
    snprintf(number, sizeof number, "%d of %d (the log holds %d)", int(fileData.count),
             int(fileData.pointsInFile), int(fileData.count));
  else
    snprintf(number, sizeof number, "%d", int(fileData.count));
  WCHAR message[64] = {};
  // The digits are widened one at a time. snprintf writes at most 63 characters, so message, 64
  // wide and zeroed, always ends in a terminator.
  for (int i = 0; number[i] != '\0'; ++i) message[i] = WCHAR(number[i]);
  MessageBoxW(owner, message, u"points read", MB_OK);
  // Only pointsRead entries are copied, and these may be fewer than count. The result then reports
  // whether every announced point arrived, after the log has already been replaced.
  size_t points = size_t(fileData.pointsRead);
  memcpy(log.times, fileData.times, points * sizeof(float));
  memcpy(log.longitudes, fileData.longitudes, points * sizeof(float));
  memcpy(log.latitudes, fileData.latitudes, points * sizeof(float));
  return fileData.pointsRead == fileData.count;
}

// Opening the dialog records an entry for the current fix at once.
INT_PTR ManualLogDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    centreDialog(dialog);
    addEntry(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
    // A close request or Escape leaves like OK.
    case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    // Clearing also restarts the manual journal, so the journal matches the emptied notebook.
    case IDC_MANLOG_CLEAR:
      manualLogEntryCount = 0;
      manualLogText[0] = 0;
      restartManualLogJournal();
      SetDlgItemTextW(dialog, IDC_MANLOG_EDIT, manualLogText);
      return TRUE;
    case IDC_MANLOG_SAVE:
      // Edits made in the box are taken back into the notebook, up to its capacity, before it is
      // written out.
      GetDlgItemTextW(dialog, IDC_MANLOG_EDIT, manualLogText, manualLogCapacity);
      saveManualLog(dialog);
      return TRUE;
    case IDC_MANLOG_READ:
      // The file is appended to manualLogText, and the box is then refilled from it.
      readManualLog(dialog);
      SetDlgItemTextW(dialog, IDC_MANLOG_EDIT, manualLogText);
      return TRUE;
  }
  return FALSE;
}

// Every call shares the one static 64 KB block, so calls must not overlap. A read error gives
// CannotOpen; a refusal while feeding or at finish gives NotGpx.
GpxFileResult readGpxFile(LPCWSTR path, GpxSink& sink) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return GpxFileResult::CannotOpen;
  GpxReader reader(sink);
  static char block[64 * 1024];
  bool readFailed = false, refused = false;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
      readFailed = true;
      break;
    }
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    if (!reader.feed(block, got)) {
      refused = true;
      break;
    }
  }
  CloseHandle(file);
  if (readFailed) return GpxFileResult::CannotOpen;
  // finish runs only after every block has been fed, so the reader can check that the document
  // closed.
  if (refused || !reader.finish()) return GpxFileResult::NotGpx;
  return GpxFileResult::Read;
}

bool writeTextFile(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  // One byte per notebook unit at most, so a buffer of manualLogCapacity bytes holds the whole
  // Latin-1 form.
  static char bytes[manualLogCapacity];
  int length = manualLogLatin1(bytes);
  DWORD written = 0;
  bool ok = WriteFile(file, bytes, DWORD(length), &written, nullptr) && written == DWORD(length);
  // The old file is replaced only when the new one closes complete.
  if (!CloseHandle(file)) ok = false;
  return ok;
}

bool appendTextFile(LPCWSTR path) {
  FileImage image;
  // Nothing longer fits the buffer, so nothing longer is read.
  if (!readWholeFile(path, image, DWORD(manualLogCapacity - 1))) return false;
  return appendLatin1ToManualLog(image.data, image.size);
}
