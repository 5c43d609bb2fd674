/*
 * Keeps a text edit and the view's selected element in step. Typing reaches TextChanged, which
 * looks for a matching element and selects it through DoSelect; picking from the list reaches
 * ApplySuggestion, which uses the entries FillSuggestions stored. DoSelect writes the caption back
 * into the edit, and editBusy_ keeps that write from being taken for typing. Leaving the edit
 * restores the caption of the selected element.
 */
#include "catalogs/UnitCatEdit.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "controls/UnitEditLastList.h"
#include "controls/UnitPopupListbox.h"
#include "core/UnitErrorGuard.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>

TCatEdit::TCatEdit(QWidget *parent) : TBaseCatView(parent), edit_(new TDDEdit(ClientPanel())) {
  resize(width(), 22);
  edit_->setObjectName(QStringLiteral("Edit"));
  edit_->setAcceptDrops(true);
  edit_->installEventFilter(this);
  edit_->OnListCreated = [this](QObject *list) { SuggestionListCreated(list); };
  edit_->OnGetItems = [this](QStringList &items) { FillSuggestions(items); };
  edit_->OnApplyItem = [this](TDDEdit *edit, int index, const QStringList &items) {
    ApplySuggestion(edit, index, items);
  };
  edit_->OnCloseUp = [this](QObject *sender, bool accept) { EditCloseUp(sender, accept); };
  edit_->OnChange = [this](QObject *) {
    GuardBoundary("TCatEdit.TextChanged", [&] { TextChanged(); });
  };
  edit_->show();
  ClientAreaChanged();
}

TCatEdit::~TCatEdit() {
  // The edit's handlers reach into this view: they go before the edit does.
  if (edit_) {
    edit_->removeEventFilter(this);
    edit_->OnListCreated = nullptr;
    edit_->OnGetItems = nullptr;
    edit_->OnApplyItem = nullptr;
    edit_->OnCloseUp = nullptr;
    edit_->OnChange = nullptr;
  }
}

// Adds what the view keeps around its client area to the edit's own hint: a view 200 wide with a
// client area of 180 asks for 20 more than the edit.
QSize TCatEdit::sizeHint() const {
  if (!edit_) return TBaseCatView::sizeHint();
  return edit_->sizeHint() + (size() - ClientAreaRect().size());
}

void TCatEdit::ClientAreaChanged() {
  if (edit_) edit_->setGeometry(ClientAreaRect());
}

void TCatEdit::SetEmptyCaption(const QString &text) {
  emptyCaption_ = text;
  if (edit_) edit_->SetEmptyCaption(text);
}

void TCatEdit::ShowElements(TElementList &list) {
  suggestions_.SetElements(list);
}

void TCatEdit::DoSelect(QObject *sender, TBaseElement *element) {
  TBaseCatView::DoSelect(sender, element);
  if (edit_) {
    // Setting the text can trigger OnChange; with the flag up, TextChanged returns at once.
    editBusy_ = true;
    TScopeExit notBusy([this] { editBusy_ = false; });
    edit_->SetText(element ? element->GetCaption() : QString());
    // A long name shows its beginning, not its tail.
    edit_->setCursorPosition(0);
  }
  // Only a selection made by typing has the edit as sender. ApplySuggestion records its own
  // choice, and selections made by code are not recorded.
  if (sender && sender == edit_ && CatalogContainer()) CatalogContainer()->AddRecent(element);
}

// shown_ and items are filled in the same order, so the index ApplySuggestion receives leads back
// to the element.
void TCatEdit::FillSuggestions(QStringList &items) {
  shown_.clear();
  if (!edit_) return;
  shown_ = suggestions_.Fill(edit_->text(),
                             [this](TBaseElement *element) { return CanSelectElement(element); });
  items.clear();
  items.reserve(qsizetype(shown_.size()));
  for (const TCatSuggestion &entry : shown_) items << entry.Caption;
}

void TCatEdit::ApplySuggestion(TDDEdit *edit, int index, const QStringList &items) {
  GuardBoundary("TCatEdit.ApplySuggestion", [&] {
    // A negative index means no entry and clears the selection.
    if (index < 0) {
      SelectElement(nullptr);
      return;
    }
    if (index >= items.size()) return;
    // The entry's element, when the list still shows what this view filled in.
    const std::size_t at = std::size_t(index);
    // The caption is compared as well as the index, since shown_ may have been refilled after
    // these items were made. On a mismatch the text alone goes into the edit, without editBusy_,
    // so a resulting change counts as typing.
    TBaseElement *element =
        at < shown_.size() && shown_[at].Caption == items[index] ? shown_[at].Element : nullptr;
    if (element) {
      SelectElement(element);
      // Records what the view actually holds after SelectElement, not the element asked for.
      if (CatalogContainer()) CatalogContainer()->AddRecent(SelectedElement());
    } else if (edit && edit == edit_) {
      edit->SetText(items[index]);
      edit->setCursorPosition(0);
    }
  });
}

// Empty text clears the selection. Text that matches nothing leaves the selected element alone, so
// a half-typed name does not lose it.
void TCatEdit::TextChanged() {
  if (editBusy_ || Busy() || !edit_) return;
  editBusy_ = true;
  TScopeExit notBusy([this] { editBusy_ = false; });
  const QString text = edit_->text();
  if (text.isEmpty()) {
    if (SelectedElement()) DoSelect(edit_, nullptr);
    return;
  }
  if (TBaseElement *element = suggestions_.FindTyped(text)) {
    DoSelect(edit_, element);
    // DoSelect has put the cursor at the start; it moves to the end so typing can go on. DoSelect
    // has also lowered editBusy_ already, so nothing from here on should change the text.
    edit_->deselect();
    edit_->setCursorPosition(int(edit_->text().size()));
  }
}

// Changes only the text, never the selection, and callers must have an edit.
void TCatEdit::ShowSelectedCaption() {
  editBusy_ = true;
  TScopeExit notBusy([this] { editBusy_ = false; });
  edit_->SetText(SelectedElement() ? SelectedElement()->GetCaption() : QString());
  edit_->setCursorPosition(0);
}

void TCatEdit::EditEnter() {
  if (!SelectedElement()) ShowSelectedCaption();
}

void TCatEdit::EditExit() {
  // Text that selected nothing is dropped.
  ShowSelectedCaption();
}

// The list takes the width of the whole view, not just of the edit. A list of another type keeps
// its own look.
void TCatEdit::SuggestionListCreated(QObject *list) {
  auto *box = dynamic_cast<TPopupListbox *>(list);
  if (!box) return;
  box->resize(width(), box->height());
  QPalette look = box->palette();
  look.setColor(QPalette::Base, ColorToQColor(DropDownColor));
  box->setPalette(look);
}

bool TCatEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched != edit_ || !edit_) return TBaseCatView::eventFilter(watched, event);
  GuardBoundary("TCatEdit.EditEvent", [&] {
    switch (event->type()) {
      case QEvent::FocusIn:
        EditEnter();
        break;
      case QEvent::FocusOut:
        // A popup taking the focus for a moment is not leaving the edit.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) EditExit();
        break;
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        bool accept = false;
        // A drag that started outside the program has no source widget, so null is passed here.
        TreeDragOver(edit_, qobject_cast<QWidget *>(drag->source()), accept);
        if (accept)
          drag->acceptProposedAction();
        else
          drag->ignore();
        break;
      }
      case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        TreeDragDrop(edit_, qobject_cast<QWidget *>(drop->source()));
        drop->acceptProposedAction();
        break;
      }
      default:
        break;
    }
  });
  // Drags and drops stop here, so the edit does not insert the dropped text itself. Focus and
  // other events go on to the edit, which needs them for its own work.
  const QEvent::Type type = event->type();
  return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}
