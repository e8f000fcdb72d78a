// The About box.
#include "app/app.h"
#include "core/dialogs.h"

// Returns TRUE only for messages it handles. OK and Cancel both close the box, and the pressed
// button's id becomes the dialog's result.
INT_PTR aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: centreDialog(dialog); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}
