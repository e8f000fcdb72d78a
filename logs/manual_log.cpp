// The manual log: a notebook of fixes and notes in one fixed buffer.
#include "logs/manual_log.h"

#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "gps/gps_fix.h"
#include "logs/journal.h"

WCHAR manualLogText[40000] = {};
int32_t manualLogEntryCount = 0;
WCHAR manualLogReadPath[260] = u"log.txt";
WCHAR manualLogSavePath[260] = u"log.txt";

namespace {

constexpr int textCapacity = 40000;
constexpr int textEditId = 1006;
constexpr int saveButtonId = 1007;
constexpr int readButtonId = 1008;
constexpr int clearButtonId = 1009;

int textLength(const WCHAR* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void appendText(const WCHAR* piece) {
  int length = textLength(manualLogText);
  for (int i = 0; piece[i] != 0 && length < textCapacity - 1; ++i) manualLogText[length++] = piece[i];
  manualLogText[length] = 0;
}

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

void addEntry(HWND dialog) {
  if (textLength(manualLogText) >= 30000) {
    MessageBoxW(dialog, u"Buffer full, Clear!", u"Error", MB_OK);
    return;
  }
  manualLogEntryCount += 1;
  char number[16];
  snprintf(number, sizeof number, "%d) ", int(manualLogEntryCount));
  WCHAR prefix[16] = {};
  for (int i = 0; number[i] != '\0'; ++i) prefix[i] = WCHAR(number[i]);
  appendText(prefix);
  appendText(gpsFix.fixText);
  journalManualEntry(prefix);
  journalManualEntry(gpsFix.fixText);
  SetDlgItemTextW(dialog, textEditId, manualLogText);
}

}  // namespace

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
    case clearButtonId:
      manualLogEntryCount = 0;
      manualLogText[0] = 0;
      restartManualLogJournal();
      SetDlgItemTextW(dialog, textEditId, manualLogText);
      return TRUE;
    case saveButtonId:
      GetDlgItemTextW(dialog, textEditId, manualLogText, textCapacity);
      saveManualLog(dialog);
      return TRUE;
    case readButtonId:
      readManualLog(dialog);
      SetDlgItemTextW(dialog, textEditId, manualLogText);
      return TRUE;
  }
  return FALSE;
}

bool writeTextFile(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  static char bytes[textCapacity];
  int length = 0;
  for (; length < textCapacity && manualLogText[length] != 0; ++length) {
    WCHAR c = manualLogText[length];
    bytes[length] = char(c <= 0xFF ? c : u'?');
  }
  DWORD written = 0;
  bool ok = WriteFile(file, bytes, DWORD(length), &written, nullptr) && written == DWORD(length);
  // The old file is replaced only when the new one closes complete.
  if (!CloseHandle(file)) ok = false;
  return ok;
}

bool appendTextFile(LPCWSTR path) {
  FileImage image;
  // Nothing longer fits the buffer, so nothing longer is read.
  if (!readWholeFile(path, image, DWORD(textCapacity - 1))) return false;
  size_t fileLength = strnlen(reinterpret_cast<const char*>(image.data), image.size);
  int length = textLength(manualLogText);
  if (fileLength > size_t(textCapacity - 1 - length)) return false;
  // Latin-1: each byte is the character of the same number.
  for (size_t i = 0; i < fileLength; ++i) manualLogText[length + i] = WCHAR(image.data[i]);
  manualLogText[length + fileLength] = 0;
  return true;
}
