// The list box control: entries of text, one of them selected at most. The
// backend draws it and brings the user's taps through tapListEntry.
#include <new>

#include "platform/windows_internal.h"

namespace {

bool holds(HWND list, WPARAM index) { return index < list->entries.size(); }

// Told as the platform tells it: sent to the parent with the list's
// identifier and the code, the list's handle in lParam. Posted here, so a
// procedure that opens a box or ends its dialog on it does so in the
// program's loop rather than inside the backend's input handling.
void notify(HWND list, WORD code) {
  if (!(list->style & LBS_NOTIFY) || !isWindow(list->parent)) return;
  PostMessageW(list->parent, WM_COMMAND, MAKEWPARAM(list->controlId, code), LPARAM(list));
}

}  // namespace

LRESULT listBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      if (!text) return LB_ERR;
      try {
        list->entries.emplace_back(text);
      } catch (const std::bad_alloc&) {
        return LB_ERRSPACE;
      }
      dialogChangedNotice(list);
      return LRESULT(list->entries.size() - 1);
    }
    case LB_RESETCONTENT:
      list->entries.clear();
      list->entries.shrink_to_fit();
      list->selected = -1;
      ++list->entriesResets;
      dialogChangedNotice(list);
      return 0;
    case LB_GETCOUNT: return LRESULT(list->entries.size());
    case LB_GETCURSEL: return list->selected;
    case LB_SETCURSEL: {
      // -1 clears the selection and still answers LB_ERR, as the platform does.
      if (wParam != WPARAM(-1) && !holds(list, wParam)) return LB_ERR;
      list->selected = wParam == WPARAM(-1) ? -1 : int(wParam);
      dialogChangedNotice(list);
      return list->selected < 0 ? LB_ERR : list->selected;
    }
    default: return DefWindowProcW(list, message, wParam, lParam);
  }
}

bool tapListEntry(HWND list, int index, bool twice) {
  if (!isWindow(list) || list->controlKind != DialogItemKind::ListBox || index < 0 ||
      !holds(list, WPARAM(index)))
    return false;
  if (list->selected != index) {
    list->selected = index;
    notify(list, LBN_SELCHANGE);
  }
  if (twice) notify(list, LBN_DBLCLK);
  return true;
}
