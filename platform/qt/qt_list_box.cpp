// A dialog's list box as a Qt list, sized and styled for a finger here
// alone, so whatever restyles the dialogs leaves its rows easy to touch.
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/qt/qt_internal.h"
#include "platform/windows_internal.h"

namespace {

// Rows never lower than a finger needs, however small the font.
class TallRows : public QStyledItemDelegate {
 public:
  TallRows(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), height_));
    return size;
  }

 private:
  int height_;
};

}  // namespace

ListBoxWidget::ListBoxWidget(HWND list, int rowHeight, WidgetEvents& events, QWidget* parent)
    : QListWidget(parent), list_(list), events_(events) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new TallRows(rowHeight, this));
  setUniformItemSizes(true);  // thousands of waypoints lay out at once
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollBarPolicy((list->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  setFrameShape((list->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  // A key press moves the selection as a tap does; focus coming in only
  // marks a row as current, which is no choice of the user's.
  QObject::connect(this, &QListWidget::itemSelectionChanged, this, [this] { userSelected(); });
  QObject::connect(this, &QListWidget::itemDoubleClicked, this,
                   [this](QListWidgetItem* item) { userPicked(item); });
  sync();
}

int ListBoxWidget::shownSelection() const {
  const QList<QListWidgetItem*> rows = selectedItems();
  return rows.isEmpty() ? -1 : row(rows.first());
}

void ListBoxWidget::sync() {
  syncing_ = true;
  // A program fills its list in WM_INITDIALOG, while the dialog is shown,
  // one entry a message: rebuilding the rows for each would take thousands of
  // waypoints quadratic time.
  const std::vector<std::u16string>& entries = list_->entries;
  const bool rebuild = !built_ || shownResets_ != list_->entriesResets || size_t(count()) > entries.size();
  if (rebuild) {
    built_ = true;
    shownResets_ = list_->entriesResets;
    clear();
  }
  if (size_t(count()) < entries.size()) {
    QStringList rows;
    rows.reserve(qsizetype(entries.size()) - count());
    for (size_t i = size_t(count()); i < entries.size(); ++i) rows << QString::fromStdU16String(entries[i]);
    addItems(rows);
  }
  const int wanted = list_->selected;
  if (rebuild || wanted != shownSelection()) {
    if (wanted >= 0 && wanted < count()) {
      setCurrentRow(wanted, QItemSelectionModel::ClearAndSelect);
      scrollToItem(item(wanted));
    } else {
      clearSelection();
      setCurrentIndex(QModelIndex());
    }
  }
  syncing_ = false;
}

void ListBoxWidget::userSelected() {
  if (syncing_) return;
  const int row = shownSelection();
  // A single-choice list keeps its choice: a click beside the rows or a
  // Ctrl+click takes nothing away.
  if (row < 0) {
    if (list_->selected >= 0) sync();
    return;
  }
  if (tapListEntry(list_, row, false)) events_.answered();
}

void ListBoxWidget::userPicked(QListWidgetItem* item) {
  if (syncing_ || !item) return;
  if (tapListEntry(list_, row(item), true)) events_.answered();
}
