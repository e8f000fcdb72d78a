// The confirmation dialog in front of every shape layer load.
#include "app/dialogs.h"
#include "shapes/shape_reader.h"

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: centreDialog(dialog); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
          chooseShapeFile(dialog);
          EndDialog(dialog, IDYES);
          return TRUE;
        case IDNO: EndDialog(dialog, IDNO); return TRUE;
        // A close request or Escape would otherwise leave the dialog open for good.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
