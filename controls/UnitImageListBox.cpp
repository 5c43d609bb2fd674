/*
 * Paints list rows through a delegate and reorders them while the mouse drags. For a row the
 * delegate asks the box for an image index, which the box gets from OnGetImageIndex with the
 * item's object, and then draws background, text and icon. A mouse press remembers the row, moves
 * shift the item from row to row, and the release forgets it. dragIndex_ carries that state
 * between the mouse handlers and is -1 when nothing is dragged.
 */
#include "controls/UnitImageListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "controls/UnitColors.h"
#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"

namespace {

constexpr TColor kStripeColor = 0xEAEAEA;
constexpr int kIconSize = 16;
constexpr int kTextIndent = 18;

class ImageItemDelegate : public QStyledItemDelegate {
 public:
  explicit ImageItemDelegate(TImageListBox *box) : QStyledItemDelegate(box), box_(box) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    // Two pixels more than the taller of icon and text: a 13 pixel font gives max(18, 15) = 18.
    return QSize(option.rect.width(), qMax(kIconSize + 2, option.fontMetrics.height() + 2));
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const int row = index.row();
    const QRect r = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QColor background = box_->palette().color(QPalette::Base);
    QColor text = box_->palette().color(QPalette::Text);
    // Rows count from 0, so the first row is striped. Selection takes precedence over the stripe.
    if (!selected && box_->StripedRows() && row % 2 == 0) background = ColorToQColor(kStripeColor);
    if (selected && box_->hasFocus()) {
      background = ColorToQColor(clHighlight);
      text = ColorToQColor(clHighlightText);
    } else if (selected) {
      background = ColorToQColor(clBtnFace);
    }
    painter->fillRect(r, background);
    const TImageList *list = box_->ImageList();
    const int image = box_->GetImageIndex(row);
    // An index outside the list counts as no icon, and the text then starts at the row's left
    // edge.
    const bool icon = list != nullptr && image >= 0 && image < list->Count();
    QRect textRect = r;
    if (icon) textRect.setLeft(r.left() + kTextIndent);
    // Saved because OnDrawItem may change pen, font or clipping, which would otherwise leak into
    // the icon and the following rows.
    painter->save();
    if (box_->OnDrawItem) {
      box_->OnDrawItem(box_, row, *painter, textRect, selected);
    } else {
      painter->setPen(text);
      painter->setFont(box_->font());
      QRect at = textRect.adjusted(2, 0, 0, 0);
      DrawTextW(*painter, index.data().toString(), at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    painter->restore();
    if (icon) list->Draw(*painter, r.left() + 2, r.top() + (r.height() - kIconSize) / 2, image);
  }

 private:
  TImageListBox *box_;
};

}  // namespace

TImageListBox::TImageListBox(QWidget *parent) : QListWidget(parent) {
  setItemDelegate(new ImageItemDelegate(this));
  // Lets the view measure one row for the whole list, which holds because sizeHint does not depend
  // on the item.
  setUniformItemSizes(true);
  // Qt emits actionTriggered before the new value reaches the view, so the handler runs ahead of
  // the scrolling. Setting the value from code does not emit it.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
    if (OnBeforeVScroll) OnBeforeVScroll(this);
  });
}

int TImageListBox::AddItem(const QString &text, void *object) {
  auto *item = new QListWidgetItem(text, this);
  // The pointer travels as an integer in the item's UserRole data; ItemObject turns it back.
  item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  return row(item);
}

void *TImageListBox::ItemObject(int index) const {
  const QListWidgetItem *it = item(index);
  return it ? reinterpret_cast<void *>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

TImageList *TImageListBox::ImageList() const {
  // The guarded pointer becomes null when the list is destroyed, so painting then goes on without
  // icons.
  return qobject_cast<TImageList *>(images_.data());
}

void TImageListBox::SetImageList(TImageList *images) {
  images_ = images;
  viewport()->update();
}

void TImageListBox::SetAllowMove(bool value) {
  allowMove_ = value;
  if (!value) dragIndex_ = -1;
}

void TImageListBox::SetStripedRows(bool value) {
  stripedRows_ = value;
  viewport()->update();
}

bool TImageListBox::DeleteSelected() {
  const int index = currentRow();
  if (index < 0 || index >= count()) return false;
  // takeItem hands the item over to the caller, so it must be deleted here. Deleting row 4 of 5
  // leaves 4 items and selects row 3.
  delete takeItem(index);
  if (count() > 0) setCurrentRow(qMin(index, count() - 1));
  return true;
}

int TImageListBox::GetImageIndex(int index) const {
  int image = -1;
  if (OnGetImageIndex) OnGetImageIndex(const_cast<TImageListBox *>(this), ItemObject(index), image);
  return image;
}

void TImageListBox::mousePressEvent(QMouseEvent *event) {
  QListWidget::mousePressEvent(event);
  // A press on empty space gives row -1, which means no drag.
  if (parentWidget() != nullptr) dragIndex_ = indexAt(event->position().toPoint()).row();
}

void TImageListBox::mouseMoveEvent(QMouseEvent *event) {
  // During a drag the base class does not see the moves, so it cannot change the selection along
  // the way.
  if (!(event->buttons() & Qt::LeftButton) || dragIndex_ < 0) {
    QListWidget::mouseMoveEvent(event);
    return;
  }
  const int target = indexAt(event->position().toPoint()).row();
  if (target < 0 || target == dragIndex_) return;
  bool allow = allowMove_;
  // The handler starts from allowMove_ and can overrule it in either direction.
  if (OnNotifyMoveIndex) OnNotifyMoveIndex(this, dragIndex_, target, allow);
  if (!allow) return;
  // The target is the row after the removal: in A B C D, dragging B (1) onto D (3) takes B out and
  // inserts it at 3, giving A C D B. dragIndex_ then follows the item, so the next move starts
  // from its new row.
  QListWidgetItem *moved = takeItem(dragIndex_);
  insertItem(target, moved);
  setCurrentItem(moved);
  dragIndex_ = target;
}

void TImageListBox::mouseReleaseEvent(QMouseEvent *event) {
  dragIndex_ = -1;
  QListWidget::mouseReleaseEvent(event);
}

void TImageListBox::mouseDoubleClickEvent(QMouseEvent *event) {
  dragIndex_ = -1;
  QListWidget::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

void TImageListBox::wheelEvent(QWheelEvent *event) {
  if (OnBeforeVScroll) OnBeforeVScroll(this);
  QListWidget::wheelEvent(event);
}
