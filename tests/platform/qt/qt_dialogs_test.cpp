// Dialogs, message boxes and the file chooser of the real window, each over
// a window that keeps painting behind them.
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include "core/dialogs.h"
#include "platform/script/transcript.h"
#include "qt_test_support.h"
#include "resources/resources.h"

namespace {

// Shared record of what the window procedure and the dialog procedures saw; the procedures are
// plain function pointers with no per-test context, so they write here, and SetUp replaces it with
// a fresh Program before each test.
struct Program {
  // Counts each WM_PAINT handled by mapLikeProc; tests note it when a dialog opens and wait for it
  // to grow, which shows that the window behind keeps painting during the modal loop.
  int paints = 0;
  // Every WM_COMMAND id in arrival order, including cancels that do not end the dialog.
  std::vector<int> commands;
  // When false, IDCANCEL is only recorded and the dialog stays open; when true, a cancel ends it
  // like OK.
  bool endOnCancel = false;
};
Program program;

// Paints through GetDC/ReleaseDC and never validates, as the map does.
LRESULT mapLikeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_PAINT is handled here; every other message takes the default path.
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  ++program.paints;
  HDC dc = GetDC(window);
  ReleaseDC(window, dc);
  return 0;
}

// Dialog procedure for the Notes box: WM_INITDIALOG fills edit 11 and centres the dialog, and each
// command is recorded before being acted on.
INT_PTR noteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The text uses CRLF line ends; the test expects the Qt edit to show "one\ntwo", with one
    // newline in place of each pair.
    SetDlgItemTextW(dialog, 11, u"one\r\ntwo");
    centreDialog(dialog);
    return TRUE;
  }
  // Returning FALSE for everything else leaves those messages to default dialog handling.
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(wParam);
  program.commands.push_back(id);
  // Clear empties the edit from the program's side; the test then checks that the Qt edit shows
  // the empty text too.
  if (id == 12) SetDlgItemTextW(dialog, 11, u"");
  // The id passed to EndDialog becomes the return value of DialogBoxIndirectParamW.
  if (id == IDOK || (id == IDCANCEL && program.endOnCancel)) EndDialog(dialog, id);
  return TRUE;
}

// Controls in dialog units: a long Static (10) that must wrap in its 80 by 35 box, a multi-line
// Edit (11) with ES_WANTRETURN so that Return types a new line, the default OK button, and Clear
// (12), whose "&" is expected to stay in the button text.
const DLGITEMTEMPLATE noteItems[] = {
    {DialogItemKind::Static, 10, u"Load autolog file? This will erase the current logged data.", 7, 7, 80, 35,
     0, 0},
    {DialogItemKind::Edit, 11, u"", 7, 44, 100, 30, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, 0},
    {DialogItemKind::DefPushButton, IDOK, u"OK", 7, 78, 40, 14, 0, 0},
    {DialogItemKind::PushButton, 12, u"&Clear", 60, 78, 40, 14, 0, 0},
};
// The title "Notes" is what the test searches for with FindWindowW, and the item count 4 has to
// match the length of noteItems.
const DLGTEMPLATE noteDialog{
    200, u"Notes", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 120, 96, u"System", 8, noteItems, 4};

// Each test gets a started Qt window of 480 by 320 and a visible "MapLike" window of the same
// size, which owns the dialogs and counts its paints.
class QtDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = Program{};
    // ASSERT in SetUp stops the test before any dialog is opened without a window.
    ASSERT_TRUE(startQtWindow(480, 320));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = mapLikeProc;
    windowClass.lpszClassName = u"MapLike";
    RegisterClassW(&windowClass);
    main = CreateWindowExW(0, u"MapLike", u"map", WS_VISIBLE, 0, 0, 480, 320, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override { stopQtWindow(); }
  HWND main = nullptr;
};

// Looks up the Qt widget behind a dialog HWND and casts control `id` to T; yields nullptr when the
// dialog has no widget or the control has another type, so callers ASSERT on it.
template <typename T>
T* controlOf(HWND dialog, int id) {
  DialogWidget* widget = qtBackend()->dialogWidget(dialog);
  return widget ? qobject_cast<T*>(widget->control(id)) : nullptr;
}

// Sends only a key press, with no release, and delivers it directly to `widget` without going
// through focus; `text` is the character an editor would insert.
void key(QWidget* widget, int code, QString text = {}) {
  QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &event);
}

// Reads the text through the Win32 call, as the dialog procedure would see it; the result is cut
// to 127 characters plus the terminator.
std::u16string itemText(HWND dialog, int id) {
  WCHAR text[128];
  GetDlgItemTextW(dialog, id, text, 128);
  return text;
}

// The steps are queued on the Driver before the blocking DialogBoxIndirectParamW call, each with a
// condition that must hold before its action runs, and whether all of them ran is checked after
// that call returns.
TEST_F(QtDialogTest, ADialogShowsItsTemplateAndPostsWhatTheUserDoes) {
  HWND dialog = nullptr;
  int paintsAtOpen = 0;
  Driver driver;
  driver
      .when(
          "the dialog shown",
          [&] {
            // The condition also requires a visible widget, so the checks do not run on a dialog
            // that exists but is not shown yet.
            dialog = FindWindowW(u"Dialog", u"Notes");
            return dialog && qtBackend()->dialogWidget(dialog) &&
                   qtBackend()->dialogWidget(dialog)->isVisible();
          },
          [&] {
            // Taken once the dialog is visible, so the later step counts only paints made while
            // the modal loop runs.
            paintsAtOpen = program.paints;
            DialogWidget* widget = qtBackend()->dialogWidget(dialog);
            EXPECT_EQ(widget->windowTitle(), QStringLiteral("Notes"));
            // Placed where the program put it: centred over the map.
            QPoint offset = widget->geometry().center() - qtBackend()->window()->geometry().center();
            // Allows up to 4 pixels of rounding in total; for example, an offset of (2, -1) has a
            // Manhattan length of 3 and passes.
            EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
            auto* label = qobject_cast<QLabel*>(widget->control(10));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(),
                      QStringLiteral("Load autolog file? This will erase the current logged data."));
            // If the label needs no more height at its current width than it has, the wrapped text
            // is not cut off.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the wrapped text fits";
            auto* ok = controlOf<QPushButton>(dialog, IDOK);
            auto* clear = controlOf<QPushButton>(dialog, 12);
            ASSERT_TRUE(ok && clear);
            EXPECT_TRUE(ok->isDefault());
            EXPECT_EQ(clear->text(), QStringLiteral("&Clear"));
            EXPECT_GE(ok->height(), 28) << "easy to touch";
            EXPECT_GE(ok->width(), ok->fontMetrics().horizontalAdvance(ok->text()));
            auto* edit = controlOf<QPlainTextEdit>(dialog, 11);
            ASSERT_NE(edit, nullptr);
            // Shows that CRLF from the program arrives in the Qt edit as a single newline.
            EXPECT_EQ(edit->toPlainText(), QStringLiteral("one\ntwo"));
            // Return in a multi-line edit is a new line, not the default button.
            edit->setFocus();
            edit->moveCursor(QTextCursor::End);
            // The key goes to the edit at the end of its text, so "x" lands on a new third line;
            // itemText in the next step must read "one\r\ntwo\r\nx", with CRLF restored.
            key(edit, Qt::Key_Return, QStringLiteral("\r"));
            key(edit, Qt::Key_X, QStringLiteral("x"));
          })
      .when(
          "the typed text in the control", [&] { return itemText(dialog, 11) == u"one\r\ntwo\r\nx"; },
          [&] {
            // Return in the edit posted no command, so OK was not pressed.
            EXPECT_TRUE(program.commands.empty());
            controlOf<QPushButton>(dialog, 12)->click();
          })
      .when(
          "Clear posted", [&] { return program.commands.size() == 1; },
          [&] {
            EXPECT_EQ(program.commands[0], 12);
            EXPECT_TRUE(controlOf<QPlainTextEdit>(dialog, 11)->toPlainText().isEmpty())
                << "the program's new text";
            // Escape goes to the dialog widget and should post IDCANCEL; because endOnCancel is
            // false the dialog stays open.
            key(qtBackend()->dialogWidget(dialog), Qt::Key_Escape);
          })
      .when(
          "Escape posted", [&] { return program.commands.size() == 2; },
          [&] { qtBackend()->dialogWidget(dialog)->close(); })
      .when(
          "the close box posted", [&] { return program.commands.size() == 3; }, [] {})
      .when(
          "the window behind painting on", [&] { return program.paints >= paintsAtOpen + 3; },
          [&] {
            EXPECT_TRUE(isWindow(dialog)) << "the program decides what a cancel does";
            qtBackend()->dialogWidget(dialog)->setFocus();
            // Return on the dialog itself, not on the multi-line edit, presses the default OK
            // button, and noteProc ends the dialog with IDOK.
            key(qtBackend()->dialogWidget(dialog), Qt::Key_Return, QStringLiteral("\r"));
          });
  driver.start();
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &noteDialog, main, noteProc, 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  EXPECT_EQ(result, IDOK);
  // Clear, Escape, close box and Return, in that order.
  EXPECT_EQ(program.commands, (std::vector<int>{12, IDCANCEL, IDCANCEL, IDOK}));
}

// The extended style WS_EX_CAPTIONOKBTN is expected to add a button named "captionOk" inside the
// dialog, and the icon item carries resource 101 in its last field.
TEST_F(QtDialogTest, TheAboutBoxGetsAnOkButtonForItsCaptionAndItsIcon) {
  const DLGITEMTEMPLATE items[] = {
      {DialogItemKind::Icon, -1, nullptr, 13, 13, 20, 20, 0, 101},
      {DialogItemKind::Static, -1, u"KESTRA3D Ver. 0.2", 38, 10, 70, 8, SS_NOPREFIX, 0},
  };
  const DLGTEMPLATE about{
      103, u"About", WS_POPUP | WS_CAPTION, WS_EX_CAPTIONOKBTN, 0, 0, 115, 59, u"System", 8, items, 2};
  // Lets a cancel end the box as well, so the dialog closes whichever id the caption button posts,
  // and the IDOK result then shows which one it was.
  program.endOnCancel = true;
  setProgramModule(&kestraResources);  // the icon 101 of the box is the program's
  Driver driver;
  driver.when(
      "the About box shown",
      [] {
        return FindWindowW(u"Dialog", u"About") &&
               qtBackend()->dialogWidget(FindWindowW(u"Dialog", u"About"));
      },
      [] {
        DialogWidget* widget = qtBackend()->dialogWidget(FindWindowW(u"Dialog", u"About"));
        auto labels = widget->findChildren<QLabel*>();
        // Exactly two labels, taken in item order: the icon first, then the version text.
        ASSERT_EQ(labels.size(), 2);
        EXPECT_FALSE(labels[0]->pixmap().isNull()) << "the program icon";
        EXPECT_LE(labels[1]->fontMetrics().horizontalAdvance(labels[1]->text()), labels[1]->width())
            << "one line of text fits its static";
        auto* ok = widget->findChild<QPushButton*>(QStringLiteral("captionOk"));
        ASSERT_NE(ok, nullptr);
        // The caption button lies within the dialog's own rectangle.
        EXPECT_TRUE(widget->rect().contains(ok->geometry()));
        ok->click();
      });
  driver.start();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &about, main, noteProc, 0), IDOK);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

// Runs the same box twice, once closed with Escape and once with its OK button; with MB_OK both
// must return IDOK.
TEST_F(QtDialogTest, AMessageBoxAnswersOkHoweverItClosesWhileTheWindowPaints) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "OK button");
    int paintsAtOpen = 0;
    Driver driver;
    driver
        .when(
            "the box",
            [] { return qtBackend()->openMessageBox() && qtBackend()->openMessageBox()->isVisible(); },
            [&] {
              QMessageBox* box = qtBackend()->openMessageBox();
              EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
              EXPECT_EQ(box->text(), QStringLiteral("can't open file"));
              // Taken once the box is visible; the next step waits for five more paints behind it
              // before answering.
              paintsAtOpen = program.paints;
            })
        .when(
            "paints behind the box", [&] { return program.paints >= paintsAtOpen + 5; },
            [escape] {
              QMessageBox* box = qtBackend()->openMessageBox();
              // Escape on an MB_OK box still has to answer IDOK, which the check after MessageBoxW
              // returns expects.
              if (escape)
                key(box, Qt::Key_Escape);
              else
                box->button(QMessageBox::Ok)->click();
            });
    driver.start();
    EXPECT_EQ(MessageBoxW(main, u"can't open file", u"Error", MB_OK), IDOK);
    EXPECT_TRUE(driver.done()) << driver.pending();
    // No box is left open once MessageBoxW has returned.
    EXPECT_EQ(qtBackend()->openMessageBox(), nullptr);
  }
}

// ---------------------------------------------------------------- list box

constexpr int kList = 30;
// Command id of the Refill button; the list box has id kList.
constexpr int kRefill = 31;
constexpr int kPicked = 100;  // what a double tap ends the list dialog with

// A list notification code, together with the selection the program read while handling it.
struct ListNote {
  WORD code;
  LRESULT selected;
  // Defaulted comparison lets whole vectors of notes be compared in the expectations.
  bool operator==(const ListNote&) const = default;
};
// Cleared at the start of each loop pass, not in SetUp.
std::vector<ListNote> listNotes;

// Fills 30 rows named "Waypoint 1" to "Waypoint 30" and selects index 20 ("Waypoint 21"); every
// list notification is recorded, a double click ends the dialog with kPicked, and Refill swaps in
// two other rows.
INT_PTR listProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    for (int i = 1; i <= 30; ++i)
      SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0,
                          LPARAM(widen("Waypoint " + std::to_string(i)).c_str()));
    // A selection set by the program; the test expects that it produces no notification.
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 20, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kList:
      // The current selection is read inside the handler, so a tap on row 3 is recorded as
      // {LBN_SELCHANGE, 3}.
      listNotes.push_back({HIWORD(wParam), SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0)});
      if (HIWORD(wParam) == LBN_DBLCLK) EndDialog(dialog, kPicked);
      return TRUE;
    case kRefill:
      // Contents are replaced and then reselected; the second entry is not ASCII, so the test also
      // checks that the text crosses as UTF-16.
      SendDlgItemMessageW(dialog, kList, LB_RESETCONTENT, 0, 0);
      SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, LPARAM(u"Harbour"));
      SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, LPARAM(u"北の港"));
      SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 1, 0);
      return TRUE;
    case IDOK:
    // OK and Cancel end the dialog with their own ids, which is why Enter yields IDOK.
    case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
  }
  return FALSE;
}

// LBS_NOTIFY asks the list box to send LBN_SELCHANGE and LBN_DBLCLK to the dialog procedure.
const DLGITEMTEMPLATE listItems[] = {
    {DialogItemKind::ListBox, kList, u"", 7, 3, 121, 72, LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 0},
    {DialogItemKind::DefPushButton, IDOK, u"Go", 7, 79, 58, 14, 0, 0},
    {DialogItemKind::PushButton, kRefill, u"Refill", 70, 79, 58, 14, 0, 0},
};
const DLGTEMPLATE listDialog{
    201, u"Go to", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 135, 98, u"System", 8, listItems, 3};

// Scrolls the row into view first so that its centre lies inside the viewport, then sends press
// and release there; `twice` adds Qt's double-click and a second release, as a real double tap
// produces.
void tapRow(QListWidget* list, int row, bool twice) {
  list->scrollToItem(list->item(row));
  const QPoint at = list->visualItemRect(list->item(row)).center();
  auto send = [&](QEvent::Type type) {
    QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &event);
  };
  send(QEvent::MouseButtonPress);
  send(QEvent::MouseButtonRelease);
  if (!twice) return;
  send(QEvent::MouseButtonDblClick);
  send(QEvent::MouseButtonRelease);
}

// Rows a finger can hit, the program's selection shown in view, a tap and the
// arrow keys told as LBN_SELCHANGE, the program's refill shown untold; then
// Enter goes on to the default button, or a double tap picks.
TEST_F(QtDialogTest, AListBoxShowsRowsToTapAndTellsTheProgram) {
  // The whole dialog runs twice and differs only in how it ends: Enter on the list, or a double
  // tap.
  for (bool doubleTap : {false, true}) {
    SCOPED_TRACE(doubleTap ? "double tap" : "Enter");
    listNotes.clear();
    HWND dialog = nullptr;
    QListWidget* list = nullptr;
    Driver driver;
    driver
        .when(
            "the list shown",
            [&] {
              dialog = FindWindowW(u"Dialog", u"Go to");
              list = dialog ? controlOf<QListWidget>(dialog, kList) : nullptr;
              return list && list->isVisible();
            },
            [&] {
              ASSERT_EQ(list->count(), 30);
              EXPECT_EQ(list->item(20)->text(), QStringLiteral("Waypoint 21"));
              EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(20)});
              EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(20))))
                  << "the program's selection scrolled into view";
              // 28 pixels is the minimum row height checked for touch.
              EXPECT_GE(list->visualItemRect(list->item(0)).height(), 28) << "rows easy to touch";
              EXPECT_TRUE(listNotes.empty()) << "the program's own selection is not told";
              tapRow(list, 3, false);
            })
        .when(
            "the tap told", [] { return listNotes.size() == 1; },
            [&] {
              EXPECT_EQ(listNotes[0], (ListNote{LBN_SELCHANGE, 3}));
              list->setFocus();
              // Down from row 3 moves the selection to row 4, told as {LBN_SELCHANGE, 4}.
              key(list, Qt::Key_Down);
            })
        .when(
            "the arrow key told", [] { return listNotes.size() == 2; },
            [&] {
              EXPECT_EQ(listNotes[1], (ListNote{LBN_SELCHANGE, 4}));
              EXPECT_EQ(list->currentRow(), 4);
              controlOf<QPushButton>(dialog, kRefill)->click();
            })
        .when(
            "the new entries shown", [&] { return list->count() == 2; },
            [&] {
              EXPECT_EQ(list->item(1)->text(), QStringLiteral("北の港"));
              EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(1)});
              // Only the tap and the arrow key are recorded; the program's refill and selection
              // are not.
              EXPECT_EQ(listNotes.size(), 2u) << "the refill is not told";
              if (doubleTap) {
                // A double tap on row 0 should give LBN_SELCHANGE 0 from the press and then
                // LBN_DBLCLK 0, ending with kPicked.
                tapRow(list, 0, true);
              } else {
                list->setFocus();
                // Return on the list goes on to the default Go button (IDOK) and adds no note.
                key(list, Qt::Key_Return, QStringLiteral("\r"));
              }
            });
    driver.start();
    INT_PTR result = DialogBoxIndirectParamW(nullptr, &listDialog, main, listProc, 0);
    EXPECT_TRUE(driver.done()) << driver.pending();
    EXPECT_EQ(result, doubleTap ? kPicked : IDOK);
    // Skips the first two notes already checked; min stops begin() + 2 from going past the end if
    // an earlier step recorded fewer.
    std::vector<ListNote> tail(listNotes.begin() + std::min<size_t>(2, listNotes.size()), listNotes.end());
    EXPECT_EQ(tail, doubleTap ? (std::vector<ListNote>{{LBN_SELCHANGE, 0}, {LBN_DBLCLK, 0}})
                              : std::vector<ListNote>{});
  }
}

// ---------------------------------------------------------------- chooser

struct Choice {
  BOOL result;
  std::u16string path;
};

// Opens the chooser on a zeroed buffer of `bufferSize` holding `initial`, cut to bufferSize - 1
// characters so that a terminating zero remains; for example, with 260 only the first 259
// characters are kept.
Choice choose(HWND owner, const std::u16string& initial, DWORD flags, DWORD bufferSize, Driver& driver) {
  std::vector<WCHAR> buffer(bufferSize, 0);
  std::copy(initial.begin(), initial.begin() + std::min<size_t>(initial.size(), bufferSize - 1),
            buffer.begin());
  OPENFILENAMEW ofn{};
  ofn.hwndOwner = owner;
  // Pairs of display text and pattern, each ending in a zero, with the literal's own terminator
  // closing the list; the tests expect only the display texts as name filters.
  ofn.lpstrFilter = u"(*.txt)\0*.txt\0(*.gpx)\0*.gpx\0";
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = bufferSize;
  ofn.lpstrTitle = u"Open File";
  // OFN_EXPLORER is added to whatever flags the caller passes.
  ofn.Flags = flags | OFN_EXPLORER;
  // The driver starts just before the blocking call, so its steps act on the open chooser.
  driver.start();
  BOOL result = GetOpenFileNameW(&ofn);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // The path is read up to the first zero, so after a cancel it shows what was left in the buffer.
  return {result, buffer.data()};
}

bool chooserShown() { return qtBackend()->openChooser() && qtBackend()->openChooser()->isVisible(); }
bool questionShown() {
  return chooserShown() && qtBackend()->openChooser()->question() &&
         qtBackend()->openChooser()->question()->isVisible();
}

TEST_F(QtDialogTest, TheChooserOpensOnTheBufferAndPicksAnExistingFile) {
  std::string folder = scratchFolder("chooser");
  EXPECT_TRUE(writeFile(folder + "/a.txt", "a"));
  std::u16string initial = widen(folder + "/a.txt");
  Driver driver;
  driver.when("the chooser", chooserShown, [&] {
    ChooserWidget* chooser = qtBackend()->openChooser();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Open File"));
    EXPECT_EQ(chooser->nameFilters(), (QStringList{QStringLiteral("(*.txt)"), QStringLiteral("(*.gpx)")}));
    // The chooser opens in the folder of the initial path, with that file already selected.
    EXPECT_EQ(chooser->directory().absolutePath(), QString::fromStdString(folder));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->selectedFiles(), QStringList{QString::fromStdString(folder + "/a.txt")});
    // Size, type and date as wide as they need, the name taking the rest.
    auto* details = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    // Column 0 (the name) stretches; every later column resizes to its contents and is at least as
    // wide as its size hint.
    for (int i = 1; i < details->header()->count(); ++i) {
      EXPECT_EQ(details->header()->sectionResizeMode(i), QHeaderView::ResizeToContents) << i;
      EXPECT_GE(details->header()->sectionSize(i), details->header()->sectionSizeHint(i)) << i;
    }
    EXPECT_EQ(details->header()->sectionResizeMode(0), QHeaderView::Stretch);
    chooser->accept();
  });
  Choice choice = choose(main, initial, OFN_FILEMUSTEXIST, 260, driver);
  EXPECT_TRUE(choice.result);
  EXPECT_EQ(choice.path, initial);
}

// The file does not exist; with OFN_CREATEPROMPT each accept asks first, No returns to the
// chooser, and only Yes returns TRUE with the path.
TEST_F(QtDialogTest, ANewFileIsTakenOnlyAfterTheUserSaysCreateIt) {
  std::string folder = scratchFolder("create");
  Driver driver;
  driver.when("the chooser", chooserShown, [] { qtBackend()->openChooser()->accept(); })
      .when("the question", questionShown,
            [] {
              QMessageBox* question = qtBackend()->openChooser()->question();
              EXPECT_TRUE(question->text().contains(QStringLiteral("log.txt")));
              EXPECT_TRUE(question->text().contains(QStringLiteral("Create it?")));
              question->button(QMessageBox::No)->click();
            })
      .when(
          "still choosing after No", [] { return chooserShown() && !questionShown(); },
          [] { qtBackend()->openChooser()->accept(); })
      .when("the question again", questionShown,
            [] { qtBackend()->openChooser()->question()->button(QMessageBox::Yes)->click(); });
  Choice choice = choose(main, widen(folder + "/log.txt"), OFN_CREATEPROMPT, 260, driver);
  EXPECT_TRUE(choice.result);
  EXPECT_EQ(choice.path, widen(folder + "/log.txt"));
}

TEST_F(QtDialogTest, AChosenPathMustExistAndFitTheBufferAndCancelChangesNothing) {
  std::string folder = scratchFolder("long");
  EXPECT_TRUE(writeFile(folder + "/a.txt", "a"));
  EXPECT_TRUE(writeFile(folder + "/a-much-longer-name.txt", "a"));
  std::u16string initial = widen(folder + "/a.txt");
  auto answerWarning = [](const char* says) {
    QMessageBox* warning = qtBackend()->openChooser()->question();
    EXPECT_TRUE(warning->text().contains(QString::fromUtf8(says))) << warning->text().toStdString();
    warning->button(QMessageBox::Ok)->click();
  };
  Driver driver;
  driver
      .when("the chooser", chooserShown,
            [] {
              // m.txt does not exist, so OFN_FILEMUSTEXIST should bring up a warning containing
              // "not found".
              qtBackend()->openChooser()->selectFile(QStringLiteral("m.txt"));
              qtBackend()->openChooser()->accept();
            })
      .when("the warning for a missing file", questionShown, [&] { answerWarning("not found"); })
      .when(
          "still choosing", [] { return chooserShown() && !questionShown(); },
          [] {
            qtBackend()->openChooser()->selectFile(QStringLiteral("a-much-longer-name.txt"));
            qtBackend()->openChooser()->accept();
          })
      .when("the warning for a long path", questionShown, [&] { answerWarning("too long"); })
      .when(
          "still choosing after it", [] { return chooserShown() && !questionShown(); },
          [] { qtBackend()->openChooser()->reject(); });
  // The long name is 17 characters longer than "a.txt", so its path needs initial.size() + 18
  // slots with its terminator; for example, with a 30-character initial the buffer is 35 and the
  // 47-character path does not fit.
  DWORD buffer = DWORD(initial.size() + 5);  // the first path fits, the long one not
  Choice choice = choose(main, initial, OFN_FILEMUSTEXIST, buffer, driver);
  EXPECT_FALSE(choice.result);
  EXPECT_EQ(choice.path, initial);
}

TEST_F(QtDialogTest, AFileNameBeyondAsciiIsUtf8OnDiskAndUtf16Inside) {
  std::string folder = scratchFolder("names");
  std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x86\x92 north.txt";  // "été → north.txt"
  EXPECT_TRUE(writeFile(folder + "/" + name, "x"));
  Driver driver;
  driver.when("the chooser", chooserShown, [&] {
    qtBackend()->openChooser()->selectFile(QString::fromUtf8(name.c_str()));
    qtBackend()->openChooser()->accept();
  });
  // The initial path ends at the folder, so the chooser opens there with no file named.
  Choice choice = choose(main, widen(folder + "/"), OFN_FILEMUSTEXIST, 260, driver);
  ASSERT_TRUE(choice.result);
  EXPECT_EQ(choice.path, widen(folder + "/" + name));
  // Opening the returned UTF-16 path shows that it reaches the file written under its UTF-8 name.
  HANDLE file = CreateFileW(choice.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace
