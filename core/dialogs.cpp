// Opening dialogs from their templates, placing them, the chooser, the
// confirmation dialog and the task bar.
#include "core/dialogs.h"

#include "core/shell_state.h"

// Returns -1 when the template is missing or cannot be locked; otherwise returns the dialog's own
// result.
INT_PTR runDialog(HWND window, int dialogId, DLGPROC proc) {
  HRSRC resource = FindResourceW(shellState.instance, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
  if (resource == nullptr) return -1;
  HGLOBAL loaded = LoadResource(shellState.instance, resource);
  auto dialogTemplate = static_cast<LPCDLGTEMPLATE>(LockResource(loaded));
  if (dialogTemplate == nullptr) return -1;
  return DialogBoxIndirectParamW(shellState.instance, dialogTemplate, window, proc, 0);
}

// Example: a 200-wide dialog over a 240-wide parent lands at x = 20; a dialog wider than the
// parent gets a negative x, which is then clamped to 0.
void centreDialog(HWND dialog) {
  RECT dialogRect{};
  if (!GetWindowRect(dialog, &dialogRect)) return;
  RECT parentRect{};
  GetClientRect(GetParent(dialog), &parentRect);
  // The main window fills the screen from (0, 0), so its client coordinates
  // serve as screen coordinates.
  int32_t x = ((parentRect.right - parentRect.left) - (dialogRect.right - dialogRect.left)) / 2;
  int32_t y = ((parentRect.bottom - parentRect.top) - (dialogRect.bottom - dialogRect.top)) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Returns false when the user cancels. The buffer must hold 260 characters, because nMaxFile says
// so.
bool chooseFile(HWND owner, LPCWSTR filter, LPWSTR path, DWORD flags) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = 260;
  ofn.lpstrTitle = u"Open File";
  ofn.Flags = flags;
  return GetOpenFileNameW(&ofn) != FALSE;
}

INT_PTR confirmDialog(HWND dialog, UINT message, WPARAM wParam, void (*onYes)(HWND)) {
  switch (message) {
    case WM_INITDIALOG: centreDialog(dialog); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
          onYes(dialog);
          EndDialog(dialog, IDYES);
          return TRUE;
        case IDNO:
        // Both return the pressed button's id as the dialog result.
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

void showTaskBar(int command) { ShowWindow(FindWindowW(u"HHTaskBar", nullptr), command); }
