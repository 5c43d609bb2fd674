/*
 * Keeps the rows of the note list and serves them to Qt's views as a flat table, together with
 * their sort order and drag data. Changes to the rows are announced through the model's signals,
 * which keep the views' indexes and selection in line with items_. A new row holds only its note
 * until SetItem gives it texts and picture indices. Sorting and dragging read the notes through
 * the rows' pointers.
 */
#include "messenger/UnitNotepadItems.h"

#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <set>

#include "controls/UnitImageList.h"
#include "messenger/UnitControlNotepad.h"

namespace {

const char *const kColumnTitles[TNotepadItems::kColumnCount] = {"Название", "Создана", "Изменена",
                                                                "Напомнить", "Размер"};

// Compares rather than subtracts, as the difference of two distant values could overflow.
template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Returns -1, 0 or 1 times direction. A column without a case leaves result at 0 and so sorts by
// Id alone. Direction also turns the tie-break round: with -1, notes of equal size run from the
// highest Id to the lowest.
int CompareNotesBy(const TOneNote *a, const TOneNote *b, int column, int direction) {
  int result = 0;
  switch (static_cast<TNoteColumns>(column)) {
    case ncCaption: {
      const QLocale locale;
      result = locale.toLower(a->Name()).localeAwareCompare(locale.toLower(b->Name()));
      // localeAwareCompare promises only the sign, so the result is brought to the range the other
      // columns give.
      result = result < 0 ? -1 : (result > 0 ? 1 : 0);
      break;
    }
    case ncDateMod:
      result = Sign(a->ModTime(), b->ModTime());
      break;
    case ncDateRemind:
      result = Sign(a->RemindTime(), b->RemindTime());
      break;
    case ncSize:
      result = Sign(a->Size(), b->Size());
      break;
    default:
      break;
  }
  // Equal keys keep the order of creation.
  if (result == 0) result = Sign(a->Id(), b->Id());
  return result * direction;
}

TNoteDragData::TNoteDragData(const QObject *source, std::vector<std::int32_t> ids)
    : source_(source), ids_(std::move(ids)) {
  // One decimal Id per line: notes 7 and 12 give "7\n12\n". It is built from ids_, since the
  // parameter has been moved from.
  QByteArray text;
  for (std::int32_t id : ids_) text += QByteArray::number(id) + '\n';
  setData(Format(), text);
}

TNotepadItems::TNotepadItems(QObject *parent) : QAbstractTableModel(parent) {}

TOneNote *TNotepadItems::NoteAt(int row) const {
  return row >= 0 && row < Count() ? items_[static_cast<std::size_t>(row)].Note : nullptr;
}

int TNotepadItems::IndexOfNote(const TOneNote *note) const {
  for (int row = 0; row < Count(); ++row)
    if (items_[static_cast<std::size_t>(row)].Note == note) return row;
  return -1;
}

int TNotepadItems::AddItem(TOneNote *note) {
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  TExListItem item;
  item.Note = note;
  items_.push_back(std::move(item));
  endInsertRows();
  return row;
}

void TNotepadItems::RemoveItem(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows(QModelIndex(), row, row);
  items_.erase(items_.begin() + row);
  endRemoveRows();
}

// Replaces the whole row, its Note pointer included, so item has to carry the note the row stands
// for.
void TNotepadItems::SetItem(int row, const TExListItem &item) {
  if (row < 0 || row >= Count()) return;
  items_[static_cast<std::size_t>(row)] = item;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TNotepadItems::Clear() {
  beginResetModel();
  items_.clear();
  endResetModel();
}

// Persistent indexes, such as a view's selection, must follow their notes to the new rows. They
// are listed only after layoutAboutToBeChanged, because views may create some in answer to it.
// With names c, a, b sorted in direction 1, an index on row 0 finds c in oldOrder and moves to row
// 2.
void TNotepadItems::SortBy(int column, int direction) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<TOneNote *> oldOrder;
  for (const TExListItem &item : items_) oldOrder.push_back(item.Note);
  std::stable_sort(items_.begin(), items_.end(), [&](const TExListItem &a, const TExListItem &b) {
    return CompareNotesBy(a.Note, b.Note, column, direction) < 0;
  });
  QModelIndexList after;
  for (const QModelIndex &old : before) {
    // Finds the first row with this note, so the mapping relies on a note having one row.
    const int row = IndexOfNote(oldOrder[static_cast<std::size_t>(old.row())]);
    after << index(row, old.column());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TNotepadItems::SetImages(TImageList *images) {
  if (images_ == images) return;
  images_ = images;
  // Only column 0 shows a picture. An empty list is skipped, having no last row to name.
  if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::DecorationRole});
}

TImageList *TNotepadItems::Images() const {
  return images_;
}

QImage TNotepadItems::Picture(const TExListItem &item) const {
  if (!images_ || item.ImageIndex < 0) return QImage();
  QImage picture = images_->Image(item.ImageIndex);
  // Painting detaches this QImage from any data it shares, so the overlay does not spread to other
  // copies. A 16-pixel overlay on a 32-pixel image starts at 8; a larger one gets a negative
  // offset and is clipped.
  if (item.OverlayIndex >= 0 && !picture.isNull()) {
    const QImage overlay = images_->Image(item.OverlayIndex);
    QPainter painter(&picture);
    painter.drawImage((picture.width() - overlay.width()) / 2,
                      (picture.height() - overlay.height()) / 2, overlay);
  }
  return picture;
}

int TNotepadItems::rowCount(const QModelIndex &parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : Count();
}

int TNotepadItems::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TNotepadItems::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const TExListItem &item = items_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (index.column() == 0) return item.Caption;
    // Column 1 reads SubItems[0]; value() gives an empty string where a row has fewer texts.
    return item.SubItems.value(index.column() - 1);
  }
  if (role == Qt::DecorationRole && index.column() == 0) {
    const QImage picture = Picture(item);
    if (!picture.isNull()) return QIcon(QPixmap::fromImage(picture));
  }
  if (role == Qt::UserRole && item.Note) return item.Note->Id();
  return {};
}

QVariant TNotepadItems::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < kColumnCount)
    return QString::fromUtf8(kColumnTitles[section]);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TNotepadItems::flags(const QModelIndex &index) const {
  // The invalid index is the empty area around the rows. It accepts drops, while the rows
  // themselves do not.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TNotepadItems::mimeTypes() const {
  return {TNoteDragData::Format()};
}

QMimeData *TNotepadItems::mimeData(const QModelIndexList &indexes) const {
  // A selected row arrives as one index per cell, up to five, so the set reduces them to one Id
  // per note and puts the rows in list order.
  std::set<int> rows;
  for (const QModelIndex &index : indexes) rows.insert(index.row());
  std::vector<std::int32_t> ids;
  for (int row : rows)
    if (TOneNote *note = NoteAt(row)) ids.push_back(note->Id());
  return new TNoteDragData(dragSource_, std::move(ids));
}
