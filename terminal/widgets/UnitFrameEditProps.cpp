/*
 * Shows a tree of named rows whose values are edited in place, using a Qt model, a delegate that
 * makes the editors and a view with its own cursor steps. An edit goes from the delegate through
 * the model's setData to the frame's TreeNewText or TreeChecked, which change the rows inside an
 * update bracket and adjust the check boxes above them. The rows report back through OnRowsReset
 * and OnRowRefresh, which make the model signal the view. The model copies no data: its indexes
 * carry raw row pointers, so removing a row calls for a reset before an old index is used again.
 */
#include "terminal/widgets/UnitFrameEditProps.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "core/widgets/UnitExDialogs.h"
#include "terminal/UnitNodeItems.h"

// The rows of TNodeItems as a Qt model: one node pointer per row, the shown rows only.
class TPropertyTreeModel : public QAbstractItemModel {
 public:
  TPropertyTreeModel(TFramePropertyEdit *frame, TNodeItems &items)
      : QAbstractItemModel(frame), frame_(frame), items_(items) {}

  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Signals the whole row and not one cell, because the caption's colour and font depend on the
  // row's values and check box. A row that is not shown has no valid index, and nothing is
  // signalled for it.
  void Refresh(TNodeItem *row) {
    const QModelIndex first = Index(row, 0);
    if (first.isValid()) emit dataChanged(first, Index(row, columnCount() - 1));
  }
  // The row number counts shown siblings only: with children A, B (hidden) and C, C is row 1. It
  // has to agree with the numbering in index and rowCount, which is why all three go through
  // Siblings.
  QModelIndex Index(TNodeItem *row, int column) const {
    if (!row || !row->Shown()) return {};
    const std::vector<TNodeItem *> siblings = Siblings(row->Parent());
    const auto at = std::find(siblings.begin(), siblings.end(), row);
    if (at == siblings.end()) return {};
    return createIndex(int(at - siblings.begin()), column, row);
  }
  static TNodeItem *Row(const QModelIndex &index) {
    return index.isValid() ? static_cast<TNodeItem *>(index.internalPointer()) : nullptr;
  }
  // Column n shows value n - 1, so the caption column gives -1 and with it null, as does a column
  // beyond the row's last value. Callers rely on null to mean that the cell holds no value.
  static TNodeSubItem *Value(const QModelIndex &index) {
    TNodeItem *row = Row(index);
    const int i = index.column() - 1;
    if (!row || i < 0 || i >= row->ValueCount()) return nullptr;
    return row->Values(i);
  }

  QStringList Captions;
  std::vector<Qt::Alignment> Alignments;

  QModelIndex index(int row, int column, const QModelIndex &parent) const override {
    const std::vector<TNodeItem *> rows = Siblings(Row(parent));
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column, rows[size_t(row)]);
  }
  // A parent is reported in column 0, matching rowCount, which gives children to that column
  // alone.
  QModelIndex parent(const QModelIndex &child) const override {
    TNodeItem *row = Row(child);
    return row && row->Parent() ? Index(row->Parent(), 0) : QModelIndex();
  }
  int rowCount(const QModelIndex &parent) const override {
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(Siblings(Row(parent)).size());
  }
  // One column exists even before AddColumn is called, while Captions and Alignments are still
  // empty; headerData and data therefore test the sizes of these lists before reading them.
  int columnCount(const QModelIndex & = {}) const override {
    return std::max<int>(1, int(Captions.size()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section >= Captions.size()) return {};
    if (role == Qt::DisplayRole) return Captions.at(section);
    if (role == Qt::TextAlignmentRole) return int(Alignments[size_t(section)] | Qt::AlignVCenter);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex &index) const override {
    TNodeItem *row = Row(index);
    if (!row) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && row->Checkable()) f |= Qt::ItemIsUserCheckable;
    const TNodeSubItem *value = Value(index);
    if (value && value->IsEditable()) f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    TNodeItem *row = Row(index);
    if (!row) return {};
    const TNodeSubItem *value = Value(index);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        if (index.column() == 0) return row->Caption;
        return value ? value->GetText() : QString();
      case Qt::CheckStateRole:
        if (index.column() == 0 && row->Checkable())
          return row->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
      case Qt::ForegroundRole:
        if (index.column() == 0 ? row->HasInvalidValue() : (value && value->Invalid))
          return QColor(Qt::red);
        return {};
      case Qt::FontRole:
        if (index.column() == 0 && row->Checked() && frame_->BoldChecked) {
          QFont font = frame_->font();
          font.setBold(true);
          return font;
        }
        return {};
      case Qt::TextAlignmentRole:
        if (size_t(index.column()) < Alignments.size())
          return int(Alignments[size_t(index.column())] | Qt::AlignVCenter);
        return {};
      default:
        return {};
    }
  }
  // Hands the change to the frame instead of writing to the row, so that the check boxes are
  // updated along with it. No dataChanged is emitted here; that signal comes from Refresh when the
  // rows call OnRowRefresh.
  bool setData(const QModelIndex &index, const QVariant &data, int role) override {
    if (role == Qt::EditRole) {
      if (TNodeSubItem *value = Value(index)) frame_->TreeNewText(value, data.toString());
      return true;
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
      if (TNodeItem *row = Row(index))
        frame_->TreeChecked(row, Qt::CheckState(data.toInt()) == Qt::Checked);
      return true;
    }
    return false;
  }

 private:
  // The one place that decides which rows the view sees. The list is built anew on each call, so
  // hiding or showing a row changes the numbering at once, and the view must be told by a reset.
  std::vector<TNodeItem *> Siblings(const TNodeItem *parent) const {
    if (!parent) return items_.TopRows();
    std::vector<TNodeItem *> shown;
    for (int i = 0; i < parent->ChildCount(); ++i)
      if (parent->Children(i)->Shown()) shown.push_back(parent->Children(i));
    return shown;
  }

  TFramePropertyEdit *frame_;
  TNodeItems &items_;
};

namespace {

// The in-place editors: an editable list of the choices for a drop list with options, a
// line edit for everything else. Enter moves on to the next cell; Escape empties the text.
class TPropertyEditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &index) const override {
    const TNodeSubItem *value = TPropertyTreeModel::Value(index);
    // Null tells the view that the cell gets no editor.
    if (!value || !value->IsEditable()) return nullptr;
    if (value->Kind == nkDropList && value->HasOptions()) {
      auto *combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->addItems(value->OptionCaptions);
      combo->setFrame(false);
      // A choice from the list is taken at once and the editor stays open.
      connect(combo, &QComboBox::activated, this, [this, combo] {
        emit const_cast<TPropertyEditDelegate *>(this)->commitData(combo);
      });
      combo->installEventFilter(const_cast<TPropertyEditDelegate *>(this));
      return combo;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->installEventFilter(const_cast<TPropertyEditDelegate *>(this));
    return edit;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
      // For a text that is not among the choices findText gives -1, and selecting -1 clears the
      // edit field. The text is therefore set after the index, or a value typed freely would
      // vanish when its editor opens.
      const int i = combo->findText(text);
      combo->setCurrentIndex(i);
      combo->setEditText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
      edit->setText(text);
    }
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    // The typed text is stored and not the list index, so a value outside the choices passes too.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
      model->setData(index, combo->currentText(), Qt::EditRole);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
      model->setData(index, edit->text(), Qt::EditRole);
    }
  }
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const TNodeSubItem *value = TPropertyTreeModel::Value(index);
    if (!value || !value->IsEditable()) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Button));
    // One pixel less on the right and bottom, since drawRect with a thin pen draws that much
    // beyond the rectangle's size and would spill into the next cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    if (value->Kind == nkDropList && value->HasOptions()) {
      // The drop button at the cell's right end.
      QStyleOption arrow;
      // The button is a square as high as the row: in a cell from x 0 to 99 that is 20 high, it
      // covers x 80 to 99.
      const int w = option.rect.height();
      arrow.rect = QRect(option.rect.right() - w + 1, option.rect.top(), w, option.rect.height());
      arrow.palette = option.palette;
      arrow.state = QStyle::State_Enabled;
      QWidget *view = qobject_cast<QWidget *>(parent());
      (view ? view->style() : QApplication::style())
          ->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, view);
    }
    painter->restore();
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      auto *editor = qobject_cast<QWidget *>(watched);
      // The key is consumed here, otherwise the base delegate would close the editor and drop the
      // edit. The emptied text reaches the row only when the editor is committed.
      if (key->key() == Qt::Key_Escape) {
        if (auto *combo = qobject_cast<QComboBox *>(watched)) combo->setEditText(QString());
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) edit->clear();
        return true;
      }
      if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // The commit comes first, because the view needs the editor alive to read its text.
        // EditNextItem then makes the view call moveCursor with MoveNext, so the next stop is
        // chosen by Step.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }
};

// Arrow keys go from one editable cell to the next; a row with a box and no values is a
// stop too.
class TPropertyTreeView : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  // Every step returns a valid index once there is a current cell; at either end of the tree the
  // current one is returned and the cursor stays put. Actions not handled here, such as page up or
  // home, keep the behaviour of QTreeView.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return QTreeView::moveCursor(action, modifiers);
    switch (action) {
      case MoveNext:
      case MoveRight:
        return Step(current, +1);
      case MovePrevious:
      case MoveLeft:
        return Step(current, -1);
      case MoveUp:
      case MoveDown: {
        const QModelIndex row = action == MoveUp ? indexAbove(current.siblingAtColumn(0))
                                                 : indexBelow(current.siblingAtColumn(0));
        if (!row.isValid()) return current;
        return AtOrLeft(row, current.column());
      }
      default:
        return QTreeView::moveCursor(action, modifiers);
    }
  }

 private:
  bool Editable(const QModelIndex &index) const {
    return model()->flags(index) & Qt::ItemIsEditable;
  }
  bool Stop(const QModelIndex &row) const {
    // The flag test comes first and also guards the pointer: an index without a row has no flags,
    // so Row is not read through null.
    return (model()->flags(row.siblingAtColumn(0)) & Qt::ItemIsUserCheckable) &&
           !TPropertyTreeModel::Row(row)->ValueCount();
  }
  // Picks the cell in a new row for a vertical move: the same column or the nearest editable one
  // to its left, then the first editable one from the left, then the caption. Coming from column 3
  // into a row where only 1 is editable tries 3, 2 and 1.
  QModelIndex AtOrLeft(const QModelIndex &row, int column) const {
    for (int c = column; c >= 1; --c)
      if (Editable(row.siblingAtColumn(c))) return row.siblingAtColumn(c);
    for (int c = 1; c < model()->columnCount(); ++c)
      if (Editable(row.siblingAtColumn(c))) return row.siblingAtColumn(c);
    return row.siblingAtColumn(0);
  }
  // Looks first in the rest of the current row, then row by row in the given direction. With four
  // columns, going right from column 2 tries 3 and then 1, 2, 3 of the next row; going left from
  // column 2 tries 1 and then 3, 2, 1 of the row above.
  QModelIndex Step(const QModelIndex &from, int direction) const {
    const int columns = model()->columnCount();
    for (int c = from.column() + direction; c >= 1 && c < columns; c += direction)
      if (Editable(from.siblingAtColumn(c))) return from.siblingAtColumn(c);
    // On to the neighbouring visible rows.
    QModelIndex row = from.siblingAtColumn(0);
    while (true) {
      row = direction > 0 ? indexBelow(row) : indexAbove(row);
      // The visible rows have run out, which is also what ends the loop.
      if (!row.isValid()) return from;
      if (Stop(row)) return row.siblingAtColumn(0);
      for (int i = 0; i < columns - 1; ++i) {
        const int c = direction > 0 ? 1 + i : columns - 1 - i;
        if (Editable(row.siblingAtColumn(c))) return row.siblingAtColumn(c);
      }
    }
  }
};

}  // namespace

TFramePropertyEdit::TFramePropertyEdit(QWidget *owner)
    : QWidget(owner), items_(std::make_unique<TNodeItems>()) {
  resize(318, 238);
  setMinimumWidth(100);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new TPropertyTreeView(this);
  model_ = new TPropertyTreeModel(this, *items_);
  tree_->setModel(model_);
  tree_->setItemDelegate(new TPropertyEditDelegate(tree_));
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setSelectionBehavior(QAbstractItemView::SelectItems);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With CurrentChanged an editor opens as soon as the cursor arrives at an editable cell, so the
  // keyboard can go through the values without a separate key to start editing.
  tree_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionsMovable(false);
  tree_->setAllColumnsShowFocus(false);
  layout->addWidget(tree_);
  tree_->viewport()->installEventFilter(this);
  emptyLabel_ = new QLabel(this);
  emptyLabel_->setAlignment(Qt::AlignCenter);
  // The label lies over the tree, and without this it would swallow the clicks meant for it.
  emptyLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  emptyLabel_->setWordWrap(true);
  emptyLabel_->hide();
  // A model reset makes the tree forget which rows were open, so they are expanded again after it
  // and not before.
  items_->OnRowsReset = [this] {
    model_->Reset();
    tree_->expandAll();
    UpdateEmptyLabel();
  };
  items_->OnRowRefresh = [this](TNodeItem *row) { model_->Refresh(row); };
}

// The rows are a member and die before the QWidget base deletes its children, the tree and the
// model among them. The hooks are cleared first so that no late report from the rows reaches
// either of them.
TFramePropertyEdit::~TFramePropertyEdit() {
  // The model reads the rows until the tree lets it go.
  items_->OnRowsReset = nullptr;
  items_->OnRowRefresh = nullptr;
  tree_->setModel(nullptr);
}

void TFramePropertyEdit::AddColumn(const QString &caption, int width, Qt::Alignment alignment) {
  model_->Captions << caption;
  model_->Alignments.push_back(alignment);
  // The header learns of the new section through the reset; resizing that section has to wait
  // until then.
  model_->Reset();
  tree_->header()->resizeSection(int(model_->Captions.size()) - 1, width);
}

void TFramePropertyEdit::Clear() {
  items_->Clear();
  UpdateEmptyLabel();
}

void TFramePropertyEdit::SetEmptyText(const QString &text) {
  if (emptyText_ == text) return;
  emptyText_ = text;
  UpdateEmptyLabel();
}

bool TFramePropertyEdit::EmptyTextShown() const {
  // Asks for the label's own flag, so the answer also holds while the frame itself is not on
  // screen.
  return !emptyLabel_->isHidden();
}

void TFramePropertyEdit::UpdateEmptyLabel() {
  // Counts the rows held and not the rows shown.
  const bool show = !emptyText_.isEmpty() && items_->Count() == 0;
  emptyLabel_->setText(emptyText_);
  emptyLabel_->setGeometry(rect());
  emptyLabel_->setVisible(show);
  if (show) emptyLabel_->raise();
}

void TFramePropertyEdit::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The label is not in the layout and has to follow the frame's size by hand.
  emptyLabel_->setGeometry(rect());
}

bool TFramePropertyEdit::eventFilter(QObject *watched, QEvent *event) {
  // The tree's own width is known only once its viewport has it.
  if (watched == tree_->viewport() && event->type() == QEvent::Resize) FitColumns();
  return QWidget::eventFilter(watched, event);
}

// The children of a row are tested before the row itself, and the search ends at the first hit, so
// one message appears at a time. Values that cannot be edited are passed over, as the user could
// not correct them.
bool TFramePropertyEdit::Validate() {
  auto firstInvalid = [](const TNodeItem *row) -> const TNodeSubItem * {
    for (int i = 0; i < row->ValueCount(); ++i)
      if (row->Values(i)->IsEditable() && row->Values(i)->Invalid) return row->Values(i);
    return nullptr;
  };
  for (int r = 0; r < items_->Count(); ++r) {
    const TNodeItem *row = items_->Items(r);
    const TNodeSubItem *bad = nullptr;
    for (int c = 0; c < row->ChildCount() && !bad; ++c) bad = firstInvalid(row->Children(c));
    if (!bad) bad = firstInvalid(row);
    if (bad) {
      ExMessageDlg(this,
                   QStringLiteral("Ошибка ввода в поле \"%1\"!").arg(bad->Owner()->Caption),
                   mtWarning, MsgButtons(mbOK));
      return false;
    }
  }
  return true;
}

int TFramePropertyEdit::CheckedCount() const {
  int count = 0;
  for (int r = 0; r < items_->Count(); ++r) count += items_->Items(r)->Checked() ? 1 : 0;
  return count;
}

// The first visible column gets the rest: at width 300 with others of 80 and 70 it becomes 150. If
// that falls below the minimum, the last column gives up the difference: at width 200, minimum 30
// and others of 100 and 90, only 10 would remain, so the first gets 30 and the last shrinks from
// 90 to 70.
void TFramePropertyEdit::FitColumns(int width) {
  QHeaderView *header = tree_->header();
  if (width <= 0) width = tree_->viewport()->width();
  int first = -1;
  int last = -1;
  int others = 0;
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (header->isSectionHidden(c)) continue;
    if (first < 0) {
      first = c;
    } else {
      others += header->sectionSize(c);
    }
    last = c;
  }
  if (first < 0) return;
  const int minimum = header->minimumSectionSize();
  const int wanted = width - others;
  // With a single visible column there is no other to take from, so it gets the minimum at least.
  if (wanted >= minimum || last == first) {
    header->resizeSection(first, std::max(wanted, minimum));
  } else {
    header->resizeSection(first, minimum);
    header->resizeSection(last, std::max(minimum, header->sectionSize(last) - (minimum - wanted)));
  }
  tree_->viewport()->update();
}

// Goes from the nearest parent upwards, so each level is judged after the one below it has been
// corrected. Unchecking the only checked child thus clears its parent and then the grandparent.
void TFramePropertyEdit::CheckAncestors(TNodeItem *row) {
  for (TNodeItem *up = row->Parent(); up; up = up->Parent()) up->SetChecked(up->HasCheckedChild());
}

void TFramePropertyEdit::TreeNewText(TNodeSubItem *value, const QString &text) {
  // Closing an untouched editor commits its text too. Without this return that would recompute the
  // check box and could clear one the user had set on a row with no value.
  if (text == value->GetText()) return;
  items_->BeginUpdate();
  value->SetText(text);
  TNodeItem *row = value->Owner();
  // Comes after SetText, because the box is derived from the values as they now stand.
  if (row->Checkable()) row->SetChecked(row->HasAnyValue());
  CheckAncestors(row);
  items_->EndUpdate();
}

void TFramePropertyEdit::TreeChecked(TNodeItem *row, bool checked) {
  // A toggle that arrives while the rows are in an update bracket is dropped, which also keeps
  // this method from running inside itself.
  if (items_->Updating()) return;
  items_->BeginUpdate();
  row->SetChecked(checked);
  CheckAncestors(row);
  items_->EndUpdate();
}

TNodeSubItem *TFramePropertyEdit::ValueAt(const QModelIndex &index) const {
  return TPropertyTreeModel::Value(index);
}

QModelIndex TFramePropertyEdit::IndexOf(TNodeItem *row, int column) const {
  return model_->Index(row, column);
}
