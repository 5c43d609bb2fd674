// TFramePropertyEdit: the property grid. A tree of named properties whose value cells the
// user edits in place (a line edit, or an editable list of a drop list's choices), with
// optional check boxes per row and the red marks of values that were not accepted. The
// user of the frame makes the columns (0 the caption, 1 to n the values) and fills the
// rows (TNodeItems) between BeginUpdate and EndUpdate.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QTreeView;
class TNodeItem;
class TNodeItems;
class TNodeSubItem;
class TPropertyTreeModel;

class TFramePropertyEdit : public QWidget {
 public:
  explicit TFramePropertyEdit(QWidget *owner = nullptr);
  ~TFramePropertyEdit() override;

  QTreeView *Tree() const { return tree_; }
  TNodeItems &Items() const { return *items_; }
  // A column of the tree; the first is the captions'.
  void AddColumn(const QString &caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
  void Clear();
  // Shown centred over the tree while there are no rows.
  void SetEmptyText(const QString &text);
  QString EmptyText() const { return emptyText_; }
  bool EmptyTextShown() const;
  // The first value not accepted is told ("Ошибка ввода в поле ...") and gives false.
  bool Validate();
  int CheckedCount() const;
  // The first visible column takes what the others leave of the width (0: the tree's).
  void FitColumns(int width = 0);
  bool BoldChecked = true;

  // The user's text for a value cell: stored, then the check boxes follow the values.
  void TreeNewText(TNodeSubItem *value, const QString &text);
  // The user toggled the row's box.
  void TreeChecked(TNodeItem *row, bool checked);
  // The value a cell of the tree shows; none for the caption column or an empty cell.
  TNodeSubItem *ValueAt(const QModelIndex &index) const;
  QModelIndex IndexOf(TNodeItem *row, int column) const;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void UpdateEmptyLabel();
  void CheckAncestors(TNodeItem *row);

  std::unique_ptr<TNodeItems> items_;
  QTreeView *tree_ = nullptr;
  TPropertyTreeModel *model_ = nullptr;
  QLabel *emptyLabel_ = nullptr;
  QString emptyText_;
};
