// TNotepadItems, the items of the notepad window's list: one row per shown note, with the
// caption, the column texts and the pictures the window chose for it, the order the user
// sorted by, and the drag data that carries notes out of the list. It holds no widget;
// the notes stay the controller's (rows only point at them, and the window removes a row
// before its note can go).
#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QMimeData>
#include <QPointer>

#include <cstdint>
#include <vector>

class TImageList;
class TOneNote;

// The column kinds the desks sort by, in the order of TNoteColumns.
int CompareNotesBy(const TOneNote *a, const TOneNote *b, int column, int direction);

// One row: the note and the pictures chosen for it (indices in the window's image list
// of the current view style; -1 none).
struct TExListItem {
  TOneNote *Note = nullptr;  // not owned
  QString Caption;
  QStringList SubItems;  // the four column texts after the caption
  int ImageIndex = -1;
  int OverlayIndex = -1;
};

// What a drag out of the notepad's list carries: the identifiers of the dragged notes and
// the list they came from, so that only a drop of the list's own notes is taken.
class TNoteDragData : public QMimeData {
 public:
  static QString Format() { return QStringLiteral("application/x-ovant-notes"); }
  TNoteDragData(const QObject *source, std::vector<std::int32_t> ids);
  const QObject *Source() const { return source_; }
  const std::vector<std::int32_t> &Ids() const { return ids_; }

 private:
  QPointer<const QObject> source_;
  std::vector<std::int32_t> ids_;
};

class TNotepadItems : public QAbstractTableModel {
 public:
  static constexpr int kColumnCount = 5;

  explicit TNotepadItems(QObject *parent = nullptr);

  int Count() const { return static_cast<int>(items_.size()); }
  const TExListItem &Item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  TOneNote *NoteAt(int row) const;
  int IndexOfNote(const TOneNote *note) const;
  // Appends a row for the note; Fill has to give it its texts and pictures.
  int AddItem(TOneNote *note);
  void RemoveItem(int row);
  // The row shows what item now says; a changed picture repaints only that row.
  void SetItem(int row, const TExListItem &item);
  void Clear();
  // Stable sort of the rows by the column kind (TNoteColumns) and direction.
  void SortBy(int column, int direction);

  // Pictures come from this list; the overlay is drawn centred over the image.
  void SetImages(TImageList *images);
  TImageList *Images() const;
  QImage Picture(const TExListItem &item) const;
  // The object a drag's data names as its source.
  void SetDragSource(const QObject *source) { dragSource_ = source; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

 private:
  std::vector<TExListItem> items_;
  QPointer<TImageList> images_;
  QPointer<const QObject> dragSource_;
};
