// The program's one door to the operating system: the handheld platform's
// operations under their own names, implemented by us on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- types
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using BOOL = int;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using COLORREF = uint32_t;  // 0x00BBGGRR
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using ATOM = uint16_t;
using SIZE_T = size_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define CALLBACK

// Handles are typed pointers to the layer's own objects.
struct PlatformObject;
struct GdiObject;
struct BitmapObject;
struct PenObject;
struct BrushObject;
struct FontObject;
struct DcObject;
struct WindowObject;
struct KernelObject;  // files and ports
struct ResourceModule;
struct AcceleratorObject;
struct IconObject;
struct ResourceEntry;

using HGDIOBJ = GdiObject*;
using HBITMAP = BitmapObject*;
using HPEN = PenObject*;
using HBRUSH = BrushObject*;
using HFONT = FontObject*;
using HDC = DcObject*;
using HWND = WindowObject*;
using HANDLE = KernelObject*;
using HINSTANCE = const ResourceModule*;
using HACCEL = AcceleratorObject*;
using HICON = IconObject*;
using HCURSOR = IconObject*;
using HMENU = void*;
using HRSRC = const ResourceEntry*;
using HGLOBAL = const void*;
using HLOCAL = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t(0));

struct POINT {
  LONG x;
  LONG y;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }
constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM((DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16))); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return WPARAM((DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16))); }
inline LPCWSTR MAKEINTRESOURCEW(int id) { return reinterpret_cast<LPCWSTR>(uintptr_t(WORD(id))); }
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// ---------------------------------------------------------------- raster
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DSTINVERT = 0x00550009;

constexpr int PS_SOLID = 0;
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;

constexpr int OBJ_BITMAP = 7;

// A new bitmap is all black; every pixel is a 32-bit COLORREF whatever the
// depth asked for. `bits` (optional) is rows of COLORREF values, top row first.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
int GetObjectW(HGDIOBJ object, int size, void* out);
HDC CreateCompatibleDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteDC(HDC dc);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
// The source rectangle onto the parallelogram whose corners points[0], [1]
// and [2] receive its upper-left, upper-right and lower-left corners (a
// turned, scaled or sheared copy). A plain copy; with the HALFTONE stretch
// mode each pixel blends the four source pixels around its point, otherwise
// it takes the one under it. Destination pixels whose point falls outside the
// source rectangle or bitmap stay as they were. No mask: `mask` must be null.
BOOL PlgBlt(HDC dest, const POINT* points, HDC src, int srcX, int srcY, int width, int height, HBITMAP mask,
            int maskX, int maskY);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the bitmap
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// How StretchBlt shrinks: HALFTONE averages, the others pick one pixel.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC dc, int mode);
// A map too large for memory is read by windows (tiles on worker threads).
// Copying from it into a window's context never waits for the disk: a part
// not read yet shows a placeholder and comes at a later paint. A context
// whose screen goes back into the map (the track) must copy what the map
// holds, so it sets this and its copies wait. Other contexts always wait.
BOOL setWaitForPixels(HDC dc, BOOL wait);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
// Each pixel of the rectangle (clipped to the bitmap) through a table per
// colour channel, as a night palette dims a whole screen in one pass.
struct ColourTable {
  BYTE red[256];
  BYTE green[256];
  BYTE blue[256];
};
BOOL applyColourTable(HDC dc, int x, int y, int width, int height, const ColourTable& table);

// Loads a picture file (.bmp, and .png/.jpg by content) as a bitmap; null when
// the file is missing, truncated, unsupported or too large for memory.
HBITMAP SHLoadDIBitmap(LPCWSTR path);
// Decodes the picture file again straight into the bitmap an earlier
// SHLoadDIBitmap of it made, allocating nothing: true when the file is still
// the one that bitmap came from and decoded whole. False leaves the bitmap as
// it was when the file changed or went; a read failing half way may leave
// some rows restored and the rest as they were.
bool reloadPicture(HBITMAP bitmap, LPCWSTR path);

// ---------------------------------------------------------------- memory
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = 0x0040;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);

// ---------------------------------------------------------------- files and ports
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// "COMn:" opens port n of the port table; any other name is a file path
// (UTF-16 inside, UTF-8 on disk). A file opened with CREATE_ALWAYS for writing
// replaces the old file only at CloseHandle, and only when every write
// succeeded: a failed save never destroys the previous file.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL CloseHandle(HANDLE object);

// Files written in place (opened with OPEN_ALWAYS or CREATE_NEW): move the
// file pointer, and push what was written to the disk.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL FlushFileBuffers(HANDLE file);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing regular file of
// the new name is replaced (in one step: a reader sees the old file or the
// new one), without it an existing name is never taken. Never moves over
// anything but a regular file. MOVEFILE_WRITE_THROUGH returns only once the
// new name is on the disk.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);
// Copies a regular file whole; with `failIfExists` an existing file of the
// new name is left alone and the copy fails.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists);
BOOL DeleteFileW(LPCWSTR path);
// Cuts (or lengthens) a file written in place at its file pointer.
BOOL SetEndOfFile(HANDLE file);
// Makes a folder; false when it cannot be made or already exists.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
// The program's own folders, made when `create` is set; `path` holds at
// least 260 characters. CSIDL_APPDATA, for what it keeps between runs:
// $XDG_STATE_HOME/kestra, by default ~/.local/state/kestra. CSIDL_PERSONAL,
// for the user's own files (recorded tracks and logs): $XDG_DATA_HOME/kestra,
// by default ~/.local/share/kestra.
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);

// The whole-file read: open shared for reading (existing file only), take the
// size, allocate size + 1 zero-filled bytes, read everything in one call,
// close. `data` then holds size + 1 bytes, the last one zero. False when the
// file cannot be opened, its size taken or the block allocated, or when it
// holds more than `maxBytes` (checked before anything is allocated); a failed
// read leaves the block all zero and still counts as read.
struct FileImage {
  BYTE* data = nullptr;
  DWORD size = 0;
  FileImage() = default;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;
  ~FileImage();
};
bool readWholeFile(LPCWSTR path, FileImage& image, DWORD maxBytes = INVALID_FILE_SIZE - 1);

// A private, read-only-backed view of a whole regular file: pages are read as
// they are touched, so a large file costs no memory up front and refusing it
// on its header costs nothing. The view is followed by at least one zero byte
// (the same guarantee as FileImage); writes to it stay in memory. Null when
// the file cannot be opened or mapped or holds more than `maxBytes`.
BYTE* mapWholeFile(LPCWSTR path, DWORD* size, DWORD maxBytes = INVALID_FILE_SIZE - 1);
bool unmapWholeFile(const void* view);
// True once the file lost pages under the view (it shrank while mapped, or
// its pages could not be read): they and all after them read as zero bytes,
// never as a signal, and the caller takes the file for a bad one.
bool mappedFileCutShort(const void* view);
// The handheld's file system ignored letter case, and sets copied from it keep
// names like ROADS.SHP beside roads.dbf: the existing file whose name matches
// the last component of `path` ignoring ASCII case (the exact name first, else
// the first such name in sorted order). False when there is none.
bool findFileIgnoringCase(LPCWSTR path, std::u16string& found);

// Serial port settings record (28 bytes).
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD flags;  // fBinary .. fDummy2 bit fields of the platform
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "DCB is 28 bytes");
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL PurgeComm(HANDLE port, DWORD flags);

// ---------------------------------------------------------------- threads, events and clocks
// A thread runs `start` with `parameter`; its handle is signalled when it has
// ended. Closing the handle leaves the thread running.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// An event: an automatic one wakes one wait and resets itself.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// Waits in real time, also under the script backend's clock.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
struct CRITICAL_SECTION {
  void* lock;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
// A real-time counter, whatever clock GetTickCount follows.
struct LARGE_INTEGER {
  int64_t QuadPart;
};
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The date and time in UTC, from the system's clock.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
void GetSystemTime(SYSTEMTIME* time);

// ---------------------------------------------------------------- windows and messages
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using UINT_PTR = uintptr_t;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr int WHEEL_DELTA = 120;
// The signed wheel turn of a WM_MOUSEWHEEL, in WHEEL_DELTA units per notch.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return short(HIWORD(uintptr_t(w))); }

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_MENU = 0x12;
constexpr int VK_SPACE = 0x20;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_MODALFRAME = 0x00000080;
constexpr DWORD WS_EX_CAPTIONOKBTN = 0x80000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;

constexpr UINT MB_OK = 0x00000000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

ATOM RegisterClassW(const WNDCLASSW* windowClass);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND window);
void PostQuitMessage(int exitCode);
// WM_TIMER comes to the window (or its TIMERPROC) when the queue is empty and
// `elapse` ms (10 at least) have passed since the timer was set or last came;
// setting a timer the window has already restarts it.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
// Milliseconds since start-up; the script backend's clock moves only with `idle`.
DWORD GetTickCount();
int GetSystemMetrics(int index);
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
HWND GetParent(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// ---------------------------------------------------------------- resources
// Resources are C++ data (resources/); HINSTANCE names the module holding them.
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);

// Menu: a tree of items; an item with a popup is not a command.
struct MenuItemTemplate {
  const char16_t* text;
  UINT id;
  const MenuItemTemplate* popup;  // null for a command item
  int popupCount;
};
struct MenuTemplate {
  const MenuItemTemplate* items;
  int count;
};

// Accelerators.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

// Dialog templates, in dialog units.
enum class DialogItemKind { Static, PushButton, DefPushButton, Edit, Icon, ListBox };
constexpr DWORD SS_NOPREFIX = 0x00000080;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_READONLY = 0x0800;
// A list box tells its dialog of the user's taps only with this style.
constexpr DWORD LBS_NOTIFY = 0x0001;
struct DLGITEMTEMPLATE {
  DialogItemKind kind;
  int id;  // -1 for a static without identifier
  const char16_t* text;
  short x, y, cx, cy;
  DWORD style;
  int iconId;  // for DialogItemKind::Icon
};
struct DLGTEMPLATE {
  int resourceId;
  const char16_t* caption;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char16_t* fontName;
  int fontSize;
  const DLGITEMTEMPLATE* items;
  int itemCount;
};
using LPCDLGTEMPLATE = const DLGTEMPLATE*;

// Bitmaps and icons: rows of COLORREF values, top row first.
struct PixelImage {
  int width;
  int height;
  const COLORREF* pixels;
};

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
const void* LockResource(HGLOBAL resource);
int TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg);

// ---------------------------------------------------------------- dialogs and boxes
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemTextW(HWND dialog, int itemId, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int itemId, LPWSTR buffer, int bufferMax);
HWND GetDlgItem(HWND dialog, int itemId);
// SendMessageW to a control of the dialog; 0 when it has no such control.
LRESULT SendDlgItemMessageW(HWND dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam);

// List boxes (one entry selected at most). LB_ADDSTRING appends the text
// lParam points to and returns its index; LB_SETCURSEL selects entry wParam
// (-1: none, which also returns LB_ERR) and scrolls it into view, an index
// outside the list leaving the selection as it was; LB_GETCURSEL is LB_ERR
// with nothing selected. The program's own changes are never notified; the
// user's come to the dialog as WM_COMMAND, the list's identifier in the low
// word, LBN_SELCHANGE or LBN_DBLCLK in the high word and the list's handle
// in lParam.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of "text\0pattern\0", ended by an extra \0
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;  // in: initial path; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);

// ---------------------------------------------------------------- command bar
HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id);
BOOL CommandBar_InsertMenubar(HWND commandBar, HINSTANCE instance, WORD menuId, WORD button);
BOOL CommandBar_AddAdornments(HWND commandBar, DWORD flags, DWORD reserved);
BOOL CommandBar_Show(HWND commandBar, BOOL show);
