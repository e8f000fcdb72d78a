// Resources of a module, accelerators, and the two bars.
#include <gtest/gtest.h>

#include "platform/raster_internal.h"
#include "platform/resource_module.h"
#include "tests/support/test_backend.h"

namespace {

// Ids 1 and 3 have entries and id 2 has none, so the string test can exercise the missing-entry
// path.
const StringResource strings[] = {{1, u"kestra2"}, {3, u"KESTRA2"}};
const MenuItemTemplate filePopup[] = {{u"Load", 40040, nullptr, 0}, {u"E&xit", 40002, nullptr, 0}};
const MenuItemTemplate bar[] = {{u"&File", 0, filePopup, 2}, {u"&Go", 40027, nullptr, 0}};
// Menu 102 has a "&File" popup of two items and a "&Go" command; the menu test reads the popup's
// second id, 40002, through items[0].popup[1].
const MenuResource menus[] = {{102, {bar, 2}}};
// One entry of each kind the accelerator test covers: a character entry without FVIRTKEY, a
// virtual-key entry with Alt, and a virtual-key entry with Control.
const ACCEL accelEntries[] = {{FALT | FNOINVERT, '/', 40003},
                              {FVIRTKEY | FALT | FNOINVERT, VK_F4, 40002},
                              {FVIRTKEY | FCONTROL, 'L', 40040}};
const AcceleratorResource accels[] = {{3, accelEntries, 3}};
const DLGITEMTEMPLATE aboutItems[] = {{DialogItemKind::Static, -1, u"About", 38, 10, 70, 8, SS_NOPREFIX, 0}};
const DLGTEMPLATE about{103, u"About", WS_POPUP | WS_CAPTION, 0, 0, 0, 115, 59, u"System", 8, aboutItems, 1};
const DLGTEMPLATE* const dialogs[] = {&about};
// The 3 x 2 bitmap and the 2 x 2 icon share these six pixels, and the icon uses only the first
// four.
const COLORREF pixels[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                           RGB(1, 2, 3),   RGB(4, 5, 6),   RGB(7, 8, 9)};
const ImageResource bitmaps[] = {{114, {3, 2, pixels}}};
const ImageResource icons[] = {{101, {2, 2, pixels}}};
// Each table is passed with its count; the module's address serves as the HINSTANCE that every
// loader call below searches.
const ResourceModule testModule{strings, 2, menus, 1, accels, 1, dialogs, 1, bitmaps, 1, icons, 1};
HINSTANCE const module = &testModule;

TEST(Resources, StringsCopyTruncateAndLeaveTheBufferWhenMissing) {
  WCHAR buffer[100] = u"KESTRA";
  // Id 2 has no entry, so the call returns 0 and the buffer keeps its old text.
  EXPECT_EQ(LoadStringW(module, 2, buffer, 100), 0);
  EXPECT_EQ(std::u16string(buffer), u"KESTRA") << "a missing entry leaves the buffer";
  EXPECT_EQ(LoadStringW(module, 3, buffer, 100), 7);
  EXPECT_EQ(std::u16string(buffer), u"KESTRA2");
  // A buffer of 4 holds 3 characters and the terminator, so "kestra2" comes back as "kes" with a
  // count of 3.
  EXPECT_EQ(LoadStringW(module, 1, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"kes");
  EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 100), 0);
}

TEST(Resources, IconsBitmapsAcceleratorsDialogsAndMenus) {
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(101));
  ASSERT_TRUE(icon);
  // Loading the same icon again returns the same handle, while each bitmap load below returns a
  // new one.
  EXPECT_EQ(icon, LoadIconW(module, MAKEINTRESOURCEW(101))) << "one handle per icon";
  EXPECT_EQ(icon->image.width, 2);
  // 102 exists only as a menu, so the lookup matches on resource type as well as id.
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(102)), nullptr);

  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(114));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->pixels, std::vector<COLORREF>(pixels, pixels + 6));
  HBITMAP second = LoadBitmapW(module, MAKEINTRESOURCEW(114));
  // Separate objects, so each one is deleted on its own.
  EXPECT_NE(bitmap, second) << "each load is a bitmap of its own";
  DeleteObject(second);
  DeleteObject(bitmap);
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(115)), nullptr);

  HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(3));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->entries.size(), 3u);
  EXPECT_EQ(LoadAcceleratorsW(module, MAKEINTRESOURCEW(4)), nullptr);

  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(103), RT_DIALOG);
  ASSERT_TRUE(found);
  // The locked resource is the address of the template in the module's table.
  EXPECT_EQ(LockResource(LoadResource(module, found)), &about);
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(104), RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(103), RT_MENU), nullptr);
  // The string "103" is not the same as the integer id made by MAKEINTRESOURCEW(103).
  EXPECT_EQ(FindResourceW(module, u"103", RT_DIALOG), nullptr);

  const MenuTemplate* menu = findMenuResource(module, 102);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->items[0].popup[1].id, 40002u);
  // 101 exists only as an icon.
  EXPECT_EQ(findMenuResource(module, 101), nullptr);
}

LRESULT commandRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Filled by every window made through makeMainWindow; each accelerator case clears it before
// translating.
std::vector<WPARAM> commands;
LRESULT commandRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_COMMAND is recorded, and every message still goes on to DefWindowProcW.
  if (message == WM_COMMAND) commands.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeMainWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = commandRecorder;
  wc.lpszClassName = u"AccelMain";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"AccelMain", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, module, nullptr);
}

// Alt+/ arrives as WM_SYSCHAR with the Alt bit, Alt+F4 as WM_SYSKEYDOWN; a
// virtual-key entry never matches a character and the other way round.
TEST(Accelerators, MatchKindKeyAndModifiers) {
  TestPlatform platform;
  HWND w = makeMainWindow();
  HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(3));
  // Bit 29 of a key message's lParam is the Alt context bit.
  constexpr LPARAM alt = LPARAM(1) << 29;
  struct Case {
    UINT message;
    WPARAM key;
    LPARAM lParam;
    bool control;
    int command;  // 0: no match
  };
  // The character entry matches only WM_SYSCHAR carrying Alt, and the F4 entry only WM_SYSKEYDOWN;
  // key-ups never match, and 'L' also needs Control held.
  const Case cases[] = {
      {WM_SYSCHAR, '/', 1 | alt, false, 40003},
      {WM_CHAR, '/', 1, false, 0},
      {WM_SYSKEYDOWN, VK_F4, 1 | alt, false, 40002},
      {WM_KEYDOWN, VK_F4, 1, false, 0},
      {WM_SYSCHAR, VK_F4, 1 | alt, false, 0},
      {WM_SYSKEYDOWN, '/', 1 | alt, false, 0},
      {WM_KEYDOWN, VK_LEFT, 1, false, 0},
      {WM_SYSKEYUP, VK_F4, 1 | alt, false, 0},
      {WM_KEYDOWN, 'L', 1, true, 40040},
      {WM_KEYDOWN, 'L', 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "message " << c.message << " key " << c.key);
    commands.clear();
    // Control comes from the platform's modifier state, not from the message, so it is set before
    // each translation.
    setKeyModifiers(false, c.control);
    MSG msg{w, c.message, c.key, c.lParam, 0, {}};
    int translated = TranslateAcceleratorW(w, table, &msg);
    EXPECT_EQ(translated != 0, c.command != 0);
    if (c.command) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(LOWORD(commands[0]), c.command);
      EXPECT_EQ(HIWORD(commands[0]), 1) << "an accelerator's command carries 1 in the high word";
    } else {
      EXPECT_TRUE(commands.empty());
    }
  }
  setKeyModifiers(false, false);
  MSG msg{w, WM_SYSCHAR, '/', 1 | alt, 0, {}};
  // A null table or a null window translates nothing.
  EXPECT_EQ(TranslateAcceleratorW(w, nullptr, &msg), 0);
  EXPECT_EQ(TranslateAcceleratorW(nullptr, table, &msg), 0);
}

TEST(Bars, CommandBarAndTaskBarVisibilityGoToTheBackend) {
  TestPlatform platform;
  HWND w = makeMainWindow();
  // The task bar is found by its class name before the program has created anything but its own
  // main window.
  HWND task = FindWindowW(u"HHTaskBar", nullptr);
  ASSERT_TRUE(task);
  EXPECT_EQ(task, taskBarWindow());
  EXPECT_TRUE(taskBarShown()) << "the shell's task bar is there before the program";
  EXPECT_NE(mainWindow(), task);

  HWND bar = CommandBar_Create(module, w, 1);
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetParent(bar), w);
  // 999 names no menu, so the insert fails and no build reaches the backend log.
  EXPECT_FALSE(CommandBar_InsertMenubar(bar, module, 999, 0));
  EXPECT_TRUE(CommandBar_InsertMenubar(bar, module, 102, 0));
  // The bar holds the template pointer from the module's menu table.
  EXPECT_EQ(commandBarMenu(), findMenuResource(module, 102));
  EXPECT_TRUE(CommandBar_AddAdornments(bar, 0, 0));
  EXPECT_TRUE(commandBarHasClose());
  CommandBar_Show(bar, TRUE);
  EXPECT_TRUE(commandBarShown());
  ShowWindow(task, SW_HIDE);
  EXPECT_FALSE(taskBarShown());
  CommandBar_Show(bar, FALSE);
  EXPECT_FALSE(commandBarShown());
  ShowWindow(task, SW_SHOW);
  DestroyWindow(bar);
  EXPECT_FALSE(commandBarShown());
  // The backend records each call in order; the final "bar destroy" comes from DestroyWindow.
  EXPECT_EQ(platform->log, (std::vector<std::string>{"bar build", "bar close button", "bar show", "task hide",
                                                     "bar hide", "task show", "bar destroy"}));
  EXPECT_FALSE(CommandBar_Show(bar, TRUE)) << "a destroyed bar is refused";
  EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW)) << "a task bar that is not found is a null window";
}

TEST(Bars, DestroyingTheMainWindowTakesItsCommandBar) {
  TestPlatform platform;
  HWND w = makeMainWindow();
  HWND bar = CommandBar_Create(module, w, 1);
  CommandBar_Show(bar, TRUE);
  // Destroying the parent also destroys its bar and clears the bar's shown state.
  DestroyWindow(w);
  EXPECT_FALSE(isWindow(bar));
  EXPECT_FALSE(commandBarShown());
}

}  // namespace
