// Dialogs of the message core shown as Qt dialogs, and the file chooser.
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_internal.h"
#include "platform/windows_internal.h"

namespace {

constexpr int kOkRowUnits = 20;  // the OK row of a caption OK button, in dialog units
constexpr int kListRowUnits = 14;  // a list box's rows, as tall as the templates' buttons

// Edit controls hold CR LF line ends; Qt's text editor holds LF.
QString shownText(const std::u16string& text) {
  QString shown = QString::fromStdU16String(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// The reverse of shownText: each LF becomes CR LF, so "a\nb" from the editor reaches the control
// as "a\r\nb".
std::u16string controlText(const QString& shown) {
  QString text = shown;
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text.toStdU16String();
}

// An empty pixmap when the module has no such icon or it has no pixels. The icon's pixels are read
// as four bytes each and scaled to fit `size` without changing the aspect or smoothing.
QPixmap iconPixmap(int iconId, QSize size) {
  HICON icon = LoadIconW(currentProgramModule(), MAKEINTRESOURCEW(iconId));
  if (!icon || !icon->image.pixels || icon->image.width <= 0 || icon->image.height <= 0) return {};
  QImage image(reinterpret_cast<const uchar*>(icon->image.pixels), icon->image.width, icon->image.height,
               qsizetype(icon->image.width) * 4, QImage::Format_RGBX8888);
  return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation));
}

}  // namespace

// ---------------------------------------------------------------- dialogs

DialogWidget::DialogWidget(HWND dialog, QWidget* parent, WidgetEvents& events)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialog_(dialog),
      events_(events) {
  // The resource id goes into the name, so dialog 105 is "dialog105".
  setObjectName(QStringLiteral("dialog%1").arg(dialog->resourceId));
  setWindowModality(Qt::ApplicationModal);
  // The scale must be known before build, whose toPixels uses it. sync comes after build because
  // it walks the controls build made.
  scale_ = dialogScaleFor(font());
  build();
  sync();
}

// The first control with this id. The caption's OK row is not in controls_, so it is never
// returned.
QWidget* DialogWidget::control(int id) const {
  for (const Control& c : controls_)
    if (c.window->controlId == id) return c.widget;
  return nullptr;
}

void DialogWidget::build() {
  // Control rectangles are taken relative to the dialog's client origin, so the caption does not
  // shift them.
  POINT client = clientOrigin(dialog_);
  // The core places controls at its own scale; the template's units come back
  // from there and are laid out at this font's scale.
  auto toPixels = [&](const RECT& r) {
    // Pixels at the core's scale go back to dialog units, then forward at this font's scale. A
    // left edge 3 units in lands at lround(3 × 2.5) = 8 when scale_.x is 2.5.
    double left = double(r.left - client.x) / kDialogUnitX, top = double(r.top - client.y) / kDialogUnitY;
    double w = double(r.right - r.left) / kDialogUnitX, h = double(r.bottom - r.top) / kDialogUnitY;
    return QRect(int(std::lround(left * scale_.x)), int(std::lround(top * scale_.y)),
                 int(std::lround(w * scale_.x)), int(std::lround(h * scale_.y)));
  };
  // Only control children become widgets; other child windows are skipped.
  for (WindowObject* child : dialog_->children) {
    if (child->kind != WindowObject::Kind::Control) continue;
    QWidget* widget = nullptr;
    HWND window = child;
    switch (child->controlKind) {
      case DialogItemKind::Static: {
        // Plain text, so a '<' in a label's text is shown as it stands rather than read as markup.
        auto* label = new QLabel(this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
      }
      case DialogItemKind::Icon: {
        auto* label = new QLabel(this);
        QRect r = toPixels(child->rect);
        // The pixmap is sized to the control's rectangle; sync never gives a label that holds a
        // pixmap any text.
        label->setPixmap(iconPixmap(child->iconId, r.size()));
        widget = label;
        break;
      }
      case DialogItemKind::PushButton:
      case DialogItemKind::DefPushButton: {
        auto* button = new QPushButton(this);
        button->setDefault(child->controlKind == DialogItemKind::DefPushButton);
        const int id = child->controlId;
        // A click posts WM_COMMAND carrying the button's id and its own window handle.
        QObject::connect(button, &QPushButton::clicked, this, [this, id, window] { post(id, window); });
        widget = button;
        break;
      }
      case DialogItemKind::Edit: {
        // textChanged also fires when sync sets the text, hence the syncing_ guard. The
        // single-line edit listens to textEdited, which fires only for the user, so it needs no
        // guard.
        if (child->style & ES_MULTILINE) {
          auto* edit = new QPlainTextEdit(this);
          edit->setReadOnly(child->style & ES_READONLY);
          edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
          edit->setVerticalScrollBarPolicy((child->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
          QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, window] {
            if (!syncing_) setControlTextFromUser(window, controlText(edit->toPlainText()));
          });
          widget = edit;
        } else {
          auto* edit = new QLineEdit(this);
          edit->setReadOnly(child->style & ES_READONLY);
          QObject::connect(edit, &QLineEdit::textEdited, this, [window](const QString& text) {
            setControlTextFromUser(window, text.toStdU16String());
          });
          widget = edit;
        }
        break;
      }
      case DialogItemKind::ListBox:
        // List rows are at least kListRowUnits tall at the font's y scale.
        widget = new ListBoxWidget(window, int(std::lround(kListRowUnits * scale_.y)), events_, this);
        break;
    }
    widget->setObjectName(QStringLiteral("control%1").arg(child->controlId));
    widget->setGeometry(toPixels(child->rect));
    // The widgets have this dialog as their Qt parent, which owns them; controls_ only pairs each
    // with its window.
    controls_.push_back({window, widget});
  }
  // The handheld shows this as OK in the caption; a caption cannot hold a
  // button here, so it gets a row of its own.
  if (dialog_->exStyle & WS_EX_CAPTIONOKBTN) {
    extraHeight_ = int(std::lround(kOkRowUnits * scale_.y));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("captionOk"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { post(IDOK, nullptr); });
    // The client size is worked out as place does, and the button is 40 by 14 units, 4 units from
    // the right edge, centred in the extra row. At scale 2 that is 80 by 28 pixels, placed 6
    // pixels below the client area.
    int clientWidth =
        int(std::lround(double(dialog_->rect.right - dialog_->rect.left) / kDialogUnitX * scale_.x));
    int clientHeight = int(std::lround(
        double(dialog_->rect.bottom - dialog_->rect.top - dialog_->captionHeight) / kDialogUnitY * scale_.y));
    int w = int(std::lround(40 * scale_.x)), h = int(std::lround(14 * scale_.y));
    ok->setGeometry(clientWidth - w - int(std::lround(4 * scale_.x)), clientHeight + (extraHeight_ - h) / 2,
                    w, h);
  }
}

void DialogWidget::sync() {
  // While this is set, edits made here are not sent back to the controls as if the user typed
  // them.
  syncing_ = true;
  setWindowTitle(QString::fromStdU16String(dialog_->text));
  for (const Control& c : controls_) {
    QString text = QString::fromStdU16String(c.window->text);
    c.widget->setVisible(c.window->visible);
    if (auto* list = dynamic_cast<ListBoxWidget*>(c.widget)) {
      list->sync();
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(c.widget)) {
      QString shown = shownText(c.window->text);
      // Text is replaced only when it differs, so a sync with no new text leaves the user's cursor
      // and selection alone.
      if (edit->toPlainText() != shown) {
        // New text keeps the reader's place as far as it still exists.
        int at = edit->verticalScrollBar()->value();
        edit->setPlainText(shown);
        edit->verticalScrollBar()->setValue(at);
      }
    } else if (auto* line = qobject_cast<QLineEdit*>(c.widget)) {
      if (line->text() != text) line->setText(text);
    } else if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      if (button->text() != text) button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      // Labels holding an icon's pixmap keep it; only text labels take the control's text.
      if (label->pixmap().isNull() && label->text() != text) label->setText(text);
    }
  }
  syncing_ = false;
  // Placing after every sync lets a move of the core's window move the Qt dialog too.
  place();
}

// The program's place for the dialog is kept by its centre, so a dialog laid
// out larger than the core's scale still sits where the program put it.
void DialogWidget::place() {
  const RECT& r = dialog_->rect;
  int clientWidth = int(std::lround(double(r.right - r.left) / kDialogUnitX * scale_.x));
  int clientHeight =
      int(std::lround(double(r.bottom - r.top - dialog_->captionHeight) / kDialogUnitY * scale_.y)) +
      extraHeight_;
  // The size comes from the core's rectangle plus any OK row, and is fixed, so the user cannot
  // resize the dialog.
  setFixedSize(clientWidth, clientHeight);
  // The anchor is the outermost window up the chain of parents, whose coordinates the core's
  // rectangle is read in.
  QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
  while (anchor && anchor->parentWidget()) anchor = anchor->parentWidget()->window();
  QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Take a core rectangle from 10 to 210 wide (centre 110) with a Qt width of 260. The left edge
  // becomes -20, and the clamp below moves it to the anchor's left edge.
  QPoint topLeft(centre.x() - clientWidth / 2, centre.y() - clientHeight / 2);
  if (anchor) {
    topLeft = anchor->mapToGlobal(topLeft);
    QRect area = anchor->geometry();
    // When the dialog is wider than the anchor, max wins and the left edge stays visible.
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - clientWidth)));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - clientHeight)));
  }
  move(topLeft);
}

void DialogWidget::post(int id, HWND control) {
  // The notification code is 0, as for a button click. The control is null for the caption's OK
  // and for cancel; answered then wakes the backend's wait.
  PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, 0), LPARAM(control));
  events_.answered();
}

// Escape and the close box: the program decides, as for IDCANCEL.
void DialogWidget::reject() { post(IDCANCEL, nullptr); }

void DialogWidget::closeEvent(QCloseEvent* event) {
  // Qt does not close the dialog itself; the program closes it by answering IDCANCEL.
  event->ignore();
  reject();
}

// ---------------------------------------------------------------- chooser

ChooserWidget::ChooserWidget(FileChooserRequest& request, QWidget* parent)
    : QFileDialog(parent), request_(request) {
  setObjectName(QStringLiteral("fileChooser"));
  // Qt's own dialog is needed for fitColumns to find its "treeView" child.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(QString::fromStdU16String(request.title));
  setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (auto& [text, pattern] : request.filters) filters << nameFilterFor(text, pattern);
  if (!filters.isEmpty()) setNameFilters(filters);
  // A relative initial path is taken from the current folder; a folder that no longer exists falls
  // back to the current one.
  QFileInfo initial(QDir::current(), QString::fromStdU16String(request.initialPath));
  QDir folder = initial.absoluteDir();
  setDirectory(folder.exists() ? folder : QDir::current());
  if (!request.initialPath.empty() && !initial.isDir()) selectFile(initial.fileName());
  setWindowModality(Qt::ApplicationModal);
  fitColumns();
}

// Size, type and date columns as wide as what they show, the name taking the rest.
void ChooserWidget::fitColumns() {
  setViewMode(QFileDialog::Detail);
  auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!details) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  // Room for a name beside them, as far as the screen allows.
  int wanted = 0;
  // Each other column gets at least 110 pixels, plus 420 for the name. Hints of 60, 80 and 130
  // give 110 + 110 + 130 + 420 = 770, capped at the screen's width; the chooser never shrinks.
  for (int i = 1; i < header->count(); ++i) wanted += std::max(header->sectionSizeHint(i), 110);
  wanted += 420;
  if (QScreen* display = screen()) wanted = std::min(wanted, display->availableGeometry().width());
  resize(std::max(width(), wanted), height());
}

void ChooserWidget::ask(const QString& title, const QString& text, bool yesNo) {
  // A question still open is replaced; QPointer is null if Qt already deleted it.
  delete question_;
  question_ = new QMessageBox(yesNo ? QMessageBox::Question : QMessageBox::Warning, title, text,
                              yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
  question_->setObjectName(QStringLiteral("chooserQuestion"));
  // Window-modal and shown without a loop of its own, so only the chooser is blocked and the
  // program keeps painting.
  question_->setWindowModality(Qt::WindowModal);
  if (yesNo) {
    question_->setDefaultButton(QMessageBox::Yes);
    // Yes goes straight to QFileDialog::accept, past this class's checks, so the question is not
    // asked again.
    QObject::connect(question_, &QMessageBox::finished, this, [this](int result) {
      if (result == QMessageBox::Yes) QFileDialog::accept();
    });
  }
  question_->show();
}

void ChooserWidget::accept() {
  QStringList files = selectedFiles();
  // An empty selection or a folder goes to Qt's own handling unchecked.
  if (files.isEmpty()) return QFileDialog::accept();
  QString path = files.first();
  QFileInfo info(path);
  if (info.isDir()) return QFileDialog::accept();  // opens the folder
  // Qt would say this in a box with a loop of its own, which stops the
  // program's painting behind it.
  if (!info.exists() && (request_.flags & OFN_FILEMUSTEXIST)) {
    ask(windowTitle(),
        QStringLiteral("%1\nFile not found.\nCheck the file name and try again.").arg(info.fileName()),
        false);
    return;
  }
  // The length check applies only when maxChars is nonzero: with 260, a 300-character path is
  // refused.
  if (request_.maxChars && size_t(path.size()) > request_.maxChars) {
    ask(windowTitle(),
        QStringLiteral("%1\nThis path is too long: the program takes at most %2 characters.")
            .arg(path)
            .arg(request_.maxChars),
        false);
    return;
  }
  if (!info.exists() && (request_.flags & OFN_CREATEPROMPT)) {
    ask(windowTitle(), QStringLiteral("%1\nThis file does not exist.\nCreate it?").arg(info.fileName()),
        true);
    return;
  }
  // The path passed every check the request's flags ask for.
  QFileDialog::accept();
}
