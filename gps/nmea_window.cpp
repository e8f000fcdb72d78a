// The NMEA output window: one sentence appended at each opening.
#include "gps/nmea_window.h"

#include <algorithm>
#include <iterator>

#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/program_state.h"
#include "gps/nmea_receiver.h"

// Persists across openings; the first zero ends the text, so its length is found by scanning
// rather than stored.
WCHAR nmeaLog[nmeaLogRoom];

namespace {

void resetNmeaLog() { std::fill(std::begin(nmeaLog), std::end(nmeaLog), u'\0'); }

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetNmeaLog);

}  // namespace

namespace {

// Far enough below nmeaLogRoom for one append (at most 99 characters plus a space), so an append
// starting under the limit is never cut.
constexpr size_t appendLimit = 30000;

size_t logLength() {
  size_t n = 0;
  while (n < nmeaLogRoom && nmeaLog[n]) ++n;
  return n;
}

// Stops at nmeaLogRoom - 1 so the terminator always fits; length advances, so calls chain.
void append(size_t& length, LPCWSTR text) {
  for (; *text && length < nmeaLogRoom - 1; ++text) nmeaLog[length++] = *text;
  nmeaLog[length] = 0;
}

}  // namespace

INT_PTR nmeaOutputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    centreDialog(dialog);
    size_t length = logLength();
    if (length >= appendLimit) {
      MessageBoxW(dialog, u"Buffer full, Clear!", u"Error", MB_OK);
      return FALSE;
    }
    append(length, nmeaReceiver.lastSentenceText);
    append(length, u" ");
    SetDlgItemTextW(dialog, IDC_NMEA_EDIT, nmeaLog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: EndDialog(dialog, IDOK); return TRUE;
    // A cancel request (Escape, the close box) only closes: the log is kept.
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case IDC_NMEA_CLEAR:
      // Zeroing the first character makes logLength read 0, so the next opening starts the log
      // over.
      nmeaLog[0] = 0;
      SetDlgItemTextW(dialog, IDC_NMEA_EDIT, nmeaLog);
      return FALSE;
    default: return FALSE;
  }
}
