/*
 * Offers suggestions under an edit while the user types. A key press that may change the text sets
 * pending_; the textChanged signal then runs Change, which tells the owner, asks for the items
 * again through RefillDropDown and clears the flag. Text set from code does not set pending_,
 * which is how the two are told apart. CloseDropDown is the way out for Enter, Escape, a lost
 * focus and the list's own close request, and hands the chosen row to ApplyItem when accepted.
 */
#include "controls/UnitEditLastList.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>

#include "controls/UnitPopupListbox.h"
#include "core/UnitErrorGuard.h"

// With rows of 16 pixels, 3 items give 50 and 14 items give 162, as the count stops at ten.
int SuggestionListHeight(int Count, int ItemHeight) {
  return std::min(10, Count) * ItemHeight + 2;
}

TDDEdit::TDDEdit(QWidget *Parent) : TFSEdit(Parent) {
  SetSelectAllOnClick(true);
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TDDEdit::~TDDEdit() {
  // Cut first, so that no text change during destruction runs Change on a half-destroyed object.
  disconnect(this, &QLineEdit::textChanged, this, nullptr);
  delete list_.data();
}

void TDDEdit::GetItems(QStringList &Items) {
  if (OnGetItems) OnGetItems(Items);
}

void TDDEdit::ApplyItem(int Index, const QStringList &Items) {
  // A failing owner handler must not break the typing.
  GuardBoundary("TDDEdit.ApplyItem", [&] {
    if (OnApplyItem) {
      OnApplyItem(this, Index, Items);
    } else if (Index >= 0 && Index < Items.size()) {
      setText(Items[Index]);
      setCursorPosition(0);
    }
  });
}

TPopupListbox *TDDEdit::List() const {
  return list_;
}

bool TDDEdit::IsDroppedDown() const {
  return list_ && list_->isVisible();
}

void TDDEdit::DropDown() {
  if (!IsDroppedDown()) RefillDropDown();
}

bool TDDEdit::RefillDropDown() {
  QStringList items;
  GetItems(items);
  if (items.isEmpty()) {
    CloseDropDown(false);
    return false;
  }
  // An open list gets the new rows and height but stays where it is.
  if (IsDroppedDown()) {
    list_->SetItems(items);
    list_->resize(list_->width(), SuggestionListHeight(items.size(), list_->ItemHeight()));
    return false;
  }
  if (!list_) {
    list_ = new TPopupListbox(this);
    list_->hide();
    if (OnListCreated) OnListCreated(list_);
    if (list_->width() < width()) list_->resize(width(), list_->height());
    list_->OnListClose = [this](bool Accept) { CloseDropDown(Accept); };
  }
  const QPoint p = mapToGlobal(QPoint(0, 0));
  const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
  // QRect's bottom() is the last row inside, hence the + 1. On a screen 1080 high, an edit at 1000
  // with height 20 and a list of 162 would reach 1182, so the list opens above, at 838.
  const int screenHeight = scr ? scr->geometry().bottom() + 1 : 0;
  // Above or below is decided with the height the list had before this refill.
  const int top = p.y() + height() + list_->height() > screenHeight ? p.y() - list_->height()
                                                                    : p.y() + height();
  enterConsumed_ = false;
  update();
  list_->move(p.x(), top);
  list_->show();
  setFocus(Qt::OtherFocusReason);
  list_->SetItems(items);
  list_->resize(list_->width(), SuggestionListHeight(items.size(), list_->ItemHeight()));
  list_->update();
  return true;
}

void TDDEdit::CloseDropDown(bool Accept) {
  pending_ = false;
  if (!IsDroppedDown()) return;
  if (QWidget *grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // Hidden before the item is applied: the text change that follows finds the list closed and
  // pending_ clear, so Change does not open it again.
  list_->hide();
  if (Accept && list_->ItemIndex() >= 0) ApplyItem(list_->ItemIndex(), list_->Items());
  if (OnCloseUp) OnCloseUp(this, Accept);
  // The rows are cleared last because ApplyItem reads them, and list_ is checked again as a
  // handler may have deleted the list.
  if (list_) list_->clear();
  update();
}

void TDDEdit::SetText(const QString &Value) {
  pending_ = false;
  setText(Value);
  if (Value.isEmpty() && IsDroppedDown()) {
    CloseDropDown(false);
    pending_ = false;
  }
}

void TDDEdit::Change() {
  if (OnChange) OnChange(this);
  if ((pending_ || IsDroppedDown()) && hasFocus()) RefillDropDown();
  pending_ = false;
}

bool TDDEdit::HandleListKey(QKeyEvent *Event) {
  const bool open = IsDroppedDown();
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!open) return false;
      enterConsumed_ = true;
      CloseDropDown(true);
      return true;
    case Qt::Key_Escape:
      if (!open) return false;
      CloseDropDown(false);
      return true;
    case Qt::Key_Up:
      if (open) {
        // Going up from row 0 selects nothing, and from there the last row: with 3 rows 2, 1, 0,
        // -1, 2. Down runs the same circle the other way.
        const int i = list_->ItemIndex();
        list_->SetItemIndex(i < 0 ? list_->count() - 1 : i - 1);
      } else if (RefillDropDown()) {
        list_->SetItemIndex(list_->count() - 1);
      }
      return true;
    case Qt::Key_Down:
      if (open) {
        const int i = list_->ItemIndex();
        list_->SetItemIndex(i >= list_->count() - 1 ? -1 : i + 1);
      } else if (RefillDropDown()) {
        list_->SetItemIndex(0);
      }
      return true;
    case Qt::Key_Delete:
      if (!open) pending_ = true;
      return false;
    default:
      break;
  }
  if (open) {
    // Paging keys move the list's selection; the edit then handles the key as well.
    if (Event->text().isEmpty()) {
      QKeyEvent copy(Event->type(), Event->key(), Event->modifiers());
      QCoreApplication::sendEvent(list_, &copy);
    }
  } else if (!Event->text().isEmpty() || Event->matches(QKeySequence::Paste)) {
    pending_ = true;
  }
  return false;
}

void TDDEdit::KeepCursorOverSelection(int OldIndex) {
  if (!IsDroppedDown()) return;
  const int sel = list_->ItemIndex();
  const QPoint local = list_->mapFromGlobal(QCursor::pos());
  if (!list_->rect().contains(local)) return;
  const int under = list_->ItemAtPos(local);
  if (under < 0 || under == sel || sel < 0 || sel == OldIndex) return;
  const QRect a = list_->visualItemRect(list_->item(under));
  const QRect b = list_->visualItemRect(list_->item(sel));
  // Moves the mouse pointer by the distance between the two rows, so that it rests on the selected
  // one: from row 1 to row 3 with rows of 16 it goes 32 pixels down.
  QCursor::setPos(QCursor::pos() + QPoint(0, b.top() - a.top()));
}

void TDDEdit::keyPressEvent(QKeyEvent *Event) {
  // Taken before the key is handled, so that a selection that did not change leaves the pointer
  // alone.
  const int oldIndex = IsDroppedDown() ? list_->ItemIndex() : -1;
  if (HandleListKey(Event)) {
    Event->accept();
  } else {
    TFSEdit::keyPressEvent(Event);
  }
  KeepCursorOverSelection(oldIndex);
}

void TDDEdit::focusOutEvent(QFocusEvent *Event) {
  TFSEdit::focusOutEvent(Event);
  CloseDropDown(false);
}

void TDDEdit::wheelEvent(QWheelEvent *Event) {
  if (list_) {
    QCoreApplication::sendEvent(list_->viewport(), Event);
    return;
  }
  TFSEdit::wheelEvent(Event);
}
