// The manual log's notebook: entries and its Latin-1 text form.
#include "logs/manual_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/program_state.h"
#include "logs/journal.h"

WCHAR manualLogText[manualLogCapacity] = {};
int32_t manualLogEntryCount = 0;
WCHAR manualLogReadPath[260] = u"log.txt";
WCHAR manualLogSavePath[260] = u"log.txt";

namespace {

// Registered with the program's reset: it empties the notebook and sets both file names back to
// log.txt.
void resetManualLog() {
  std::fill(std::begin(manualLogText), std::end(manualLogText), u'\0');
  manualLogEntryCount = 0;
  for (WCHAR* path : {manualLogReadPath, manualLogSavePath}) {
    std::fill(path, path + 260, u'\0');
    // The path was zero-filled just before, so copying the seven characters without a terminator
    // still leaves it ended.
    std::copy_n(u"log.txt", 7, path);
  }
}

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetManualLog);

}  // namespace

namespace {

int textLength(const WCHAR* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Copying stops one unit short of capacity so the terminator always fits; a longer piece is cut at
// that point.
void appendText(const WCHAR* piece) {
  int length = textLength(manualLogText);
  for (int i = 0; piece[i] != 0 && length < manualLogCapacity - 1; ++i) manualLogText[length++] = piece[i];
  manualLogText[length] = 0;
}

}  // namespace

bool addManualLogEntry(const WCHAR* fixText) {
  // The check is against 30000, below the 40000 capacity, which leaves 10000 units of room for the
  // new entry; text appended from files counts toward it too.
  if (textLength(manualLogText) >= 30000) return false;
  manualLogEntryCount += 1;
  char number[16];
  snprintf(number, sizeof number, "%d) ", int(manualLogEntryCount));
  WCHAR prefix[16] = {};
  for (int i = 0; number[i] != '\0'; ++i) prefix[i] = WCHAR(number[i]);
  appendText(prefix);
  appendText(fixText);
  // The journal gets the same two pieces as the notebook, in the same order.
  journalManualEntry(prefix);
  journalManualEntry(fixText);
  return true;
}

int manualLogLatin1(char* bytes) {
  int length = 0;
  for (int i = 0; i < manualLogCapacity && manualLogText[i] != 0; ++i) {
    WCHAR c = manualLogText[i];
    // A character beyond Latin-1 becomes one "?", also when it takes two units.
    bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < manualLogCapacity && manualLogText[i + 1] >= 0xDC00 &&
                manualLogText[i + 1] < 0xE000;
    if (pair) ++i;
    bytes[length++] = char(c <= 0xFF ? c : u'?');
  }
  return length;
}

bool appendLatin1ToManualLog(const BYTE* bytes, size_t size) {
  // strnlen stops at the first zero byte or at size, whichever comes first.
  size_t fileLength = strnlen(reinterpret_cast<const char*>(bytes), size);
  int length = textLength(manualLogText);
  // Room is the capacity minus the current length minus one for the terminator: with 39990 units
  // held, at most 9 bytes fit.
  if (fileLength > size_t(manualLogCapacity - 1 - length)) return false;
  // Latin-1: each byte is the character of the same number.
  for (size_t i = 0; i < fileLength; ++i) manualLogText[length + i] = WCHAR(bytes[i]);
  manualLogText[length + fileLength] = 0;
  return true;
}
