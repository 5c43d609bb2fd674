/*
 * Keeps a list of strings with one selected row and turns mouse events into selection changes and
 * a closing callback. The list's selection is the only record of the chosen row: the mouse handler
 * and outside callers both go through SetItemIndex and ItemIndex. The row height is stored apart
 * and stamped on each item as it is made, so changing it means walking the existing items.
 */
#include "controls/UnitPopupListbox.h"

#include <QMouseEvent>
#include <QScrollBar>

TPopupListbox::TPopupListbox(QWidget *Owner)
    : QListWidget(Owner), itemHeight_(fontMetrics().height() + 2 + 1) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // Without tracking, moves would arrive only while a button is held, and hovering would select
  // nothing.
  setMouseTracking(true);
  setUniformItemSizes(true);
  // Scrolling by item makes the scroll bar's value a row number, which SetTopIndex and TopIndex
  // rely on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The focus stays in the edit; the selection still looks focused.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

void TPopupListbox::SetItemHeight(int Value) {
  itemHeight_ = Value;
  for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(0, itemHeight_));
}

void TPopupListbox::SetItems(const QStringList &Items) {
  clear();
  for (const QString &s : Items) {
    // Passing the list as parent appends the item and gives the list ownership of it.
    auto *it = new QListWidgetItem(s, this);
    it->setSizeHint(QSize(0, itemHeight_));
  }
}

QStringList TPopupListbox::Items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << item(i)->text();
  return out;
}

int TPopupListbox::ItemIndex() const {
  const auto sel = selectedItems();
  return sel.isEmpty() ? -1 : row(sel.front());
}

void TPopupListbox::SetItemIndex(int Index) {
  if (Index < 0 || Index >= count()) {
    clearSelection();
    setCurrentRow(-1, QItemSelectionModel::Clear);
    return;
  }
  setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
  scrollToItem(item(Index));
}

void TPopupListbox::SetTopIndex(int Index) {
  verticalScrollBar()->setValue(Index);
}

int TPopupListbox::TopIndex() const {
  return verticalScrollBar()->value();
}

int TPopupListbox::ItemAtPos(QPoint Pos) const {
  // indexAt expects viewport coordinates, which the frame shifts from the list's own.
  const QModelIndex idx = indexAt(viewport()->mapFrom(this, Pos));
  return idx.isValid() ? idx.row() : -1;
}

void TPopupListbox::mouseMoveEvent(QMouseEvent *Event) {
  const int i = ItemAtPos(mapFromGlobal(Event->globalPosition().toPoint()));
  // Off the rows the index is -1, which clears the selection.
  if (i != ItemIndex()) SetItemIndex(i);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent *Event) {
  const QPoint p = mapFromGlobal(Event->globalPosition().toPoint());
  const bool inside = p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height();
  if (OnListClose) OnListClose(inside);
}
