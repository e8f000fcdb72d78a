// Modal dialogs from templates, message boxes and the open-file chooser. Each
// runs its own loop that keeps dispatching to every window, so the main
// window goes on painting (and receiving) behind it.
#include <algorithm>

#include "platform/backend.h"
#include "platform/windows_internal.h"

namespace {

// Maps each template item kind to a window class name; any other value falls back to STATIC.
const char16_t* controlClass(DialogItemKind kind) {
  switch (kind) {
    case DialogItemKind::PushButton:
    case DialogItemKind::DefPushButton: return u"BUTTON";
    case DialogItemKind::Edit: return u"EDIT";
    case DialogItemKind::ListBox: return u"LISTBOX";
    case DialogItemKind::Static:
    case DialogItemKind::Icon: return u"STATIC";
  }
  return u"STATIC";
}

// Counts characters up to the first zero, but never more than max, so a string without a
// terminator within max is still measured.
size_t boundedLength(LPCWSTR text, size_t max) {
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

// Every dialog window's procedure: its dialog procedure, then the default
// handling.
LRESULT dialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A dialog without a procedure handles nothing.
  INT_PTR handled = dialog->dialogProc ? dialog->dialogProc(dialog, message, wParam, lParam) : 0;
  // The procedure's answer to WM_INITDIALOG is returned as is. The close fallback below runs only
  // for a message the procedure left unhandled.
  if (handled || message == WM_INITDIALOG) return handled;
  // A close request reaches the procedure as the cancel command.
  if (message == WM_CLOSE) SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  return 0;
}

}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM initParam) {
  // A null template, or a parent that is no longer a window, returns -1 and creates nothing.
  if (!dialogTemplate || (parent && !isWindow(parent))) return -1;
  const DLGTEMPLATE& t = *dialogTemplate;
  // Caption height is added only when the style holds both bits of WS_CAPTION.
  int caption = (t.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  POINT origin = clientOrigin(parent);
  // Template positions are in dialog units, scaled by kDialogUnitX and kDialogUnitY and offset
  // from the parent's client origin. Negative sizes count as zero.
  RECT rect{origin.x + t.x * kDialogUnitX, origin.y + t.y * kDialogUnitY, 0, 0};
  rect.right = rect.left + std::max<int>(t.cx, 0) * kDialogUnitX;
  rect.bottom = rect.top + std::max<int>(t.cy, 0) * kDialogUnitY + caption;
  HWND dialog = createPlatformWindow(WindowObject::Kind::Dialog, parent, u"Dialog",
                                     t.caption ? t.caption : u"", t.style | WS_VISIBLE, rect);
  dialog->exStyle = t.exStyle;
  dialog->captionHeight = caption;
  dialog->proc = dialogWindowProc;
  dialog->dialogProc = proc;
  dialog->resourceId = t.resourceId;
  // Items are placed from the dialog's own client origin, not the parent's.
  POINT client = clientOrigin(dialog);
  for (int i = 0; i < t.itemCount && t.items; ++i) {
    const DLGITEMTEMPLATE& item = t.items[i];
    RECT r{client.x + item.x * kDialogUnitX, client.y + item.y * kDialogUnitY, 0, 0};
    r.right = r.left + std::max<int>(item.cx, 0) * kDialogUnitX;
    r.bottom = r.top + std::max<int>(item.cy, 0) * kDialogUnitY;
    HWND control = createPlatformWindow(WindowObject::Kind::Control, dialog, controlClass(item.kind),
                                        item.text ? item.text : u"", item.style | WS_CHILD | WS_VISIBLE, r);
    control->controlId = item.id;
    control->controlKind = item.kind;
    control->iconId = item.iconId;
    // List boxes get a procedure of their own; other controls keep the one createPlatformWindow
    // gave them.
    if (item.kind == DialogItemKind::ListBox) control->proc = listBoxProc;
  }

  // The dialog is registered as modal and handed to the backend before WM_INITDIALOG. The first
  // child, if any, goes along as the focus control.
  pushModalDialog(dialog);
  dialog->shownByBackend = true;
  if (Backend* backend = currentBackend()) backend->dialogOpen(dialog);
  HWND focus = dialog->children.empty() ? nullptr : dialog->children.front();
  SendMessageW(dialog, WM_INITDIALOG, WPARAM(focus), initParam);
  // The loop ends once EndDialog marks the dialog or the window is destroyed some other way;
  // popModalDialog runs in both cases.
  runModalLoop([dialog] { return !isWindow(dialog) || dialog->dialogEnded; });
  popModalDialog(dialog);
  INT_PTR result = dialog->dialogResult;  // the object outlives its window
  // When EndDialog ended the loop, the window still exists and is destroyed here.
  if (isWindow(dialog)) DestroyWindow(dialog);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  // This only marks the dialog; the modal loop sees the flag and the window is destroyed after it.
  if (!isWindow(dialog) || dialog->kind != WindowObject::Kind::Dialog) return FALSE;
  dialog->dialogEnded = true;
  dialog->dialogResult = result;
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int itemId, LPCWSTR text) {
  HWND item = dialogItem(dialog, itemId);
  if (!item) return FALSE;
  item->text = text ? text : u"";
  dialogChangedNotice(item);
  return TRUE;
}

UINT GetDlgItemTextW(HWND dialog, int itemId, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  HWND item = dialogItem(dialog, itemId);
  if (!item) {
    buffer[0] = 0;
    return 0;
  }
  // Copies at most bufferMax - 1 characters and always writes the zero. Example: a 10-character
  // text into a 5-slot buffer gives 4 characters and a zero, and returns 4.
  size_t n = std::min(item->text.size(), size_t(bufferMax - 1));
  std::copy_n(item->text.begin(), n, buffer);
  buffer[n] = 0;
  return UINT(n);
}

HWND GetDlgItem(HWND dialog, int itemId) { return dialogItem(dialog, itemId); }

LRESULT SendDlgItemMessageW(HWND dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = dialogItem(dialog, itemId);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Backend* backend = currentBackend();
  // With no backend no box can be shown, so 0 is returned.
  if (!backend) return 0;
  MessageBoxRequest request;
  request.owner = isWindow(owner) ? owner : nullptr;
  request.caption = caption ? caption : u"Error";
  request.text = text ? text : u"";
  request.type = type;
  backend->messageBoxOpen(request);
  // Keeps dispatching messages until the backend answers; it may already have answered inside
  // messageBoxOpen.
  runModalLoop([&request] { return request.done; });
  backend->messageBoxClose(request);
  // A loop that ended without an answer, as when the run is quitting, returns 0.
  return request.done ? request.result : 0;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  Backend* backend = currentBackend();
  if (!backend || !ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  FileChooserRequest request;
  request.owner = isWindow(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : u"Open";
  // Pairs of "text\0pattern\0", ended by an empty text.
  for (LPCWSTR p = ofn->lpstrFilter; p && *p;) {
    std::u16string text(p);
    p += text.size() + 1;
    // A text with no pattern after it ends the list without adding a pair.
    if (!*p) break;
    std::u16string pattern(p);
    p += pattern.size() + 1;
    request.filters.emplace_back(std::move(text), std::move(pattern));
  }
  // The starting path is read up to its first zero or nMaxFile characters, whichever comes first.
  request.initialPath.assign(ofn->lpstrFile, boundedLength(ofn->lpstrFile, ofn->nMaxFile));
  request.flags = ofn->Flags;
  // One slot of the buffer is kept for the terminating zero.
  request.maxChars = ofn->nMaxFile - 1;
  backend->fileChooserOpen(request);
  runModalLoop([&request] { return request.done; });
  backend->fileChooserClose(request);
  // A path the buffer cannot hold whole is refused like a cancel.
  if (!request.done || !request.accepted || request.path.empty() || request.path.size() > request.maxChars)
    return FALSE;
  const std::u16string& path = request.path;
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  // Only '/' counts as a separator. Example: for "maps/area.gpx", nFileOffset is 5 and
  // nFileExtension is 10, the index after the dot.
  size_t slash = path.find_last_of(u'/');
  size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of(u'.');
  // Both offsets are capped to fit a WORD.
  ofn->nFileOffset = WORD(std::min<size_t>(nameStart, 0xFFFF));
  // A dot before the name, or no dot at all, puts the extension offset at the path's end.
  ofn->nFileExtension =
      WORD(std::min<size_t>(dot == std::u16string::npos || dot < nameStart ? path.size() : dot + 1, 0xFFFF));
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    // The title gets the name part, cut so it fits nMaxFileTitle together with its zero.
    size_t n = std::min<size_t>(path.size() - nameStart, ofn->nMaxFileTitle - 1);
    std::copy_n(path.begin() + nameStart, n, ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}
