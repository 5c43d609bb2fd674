/*
 * Fills, enables and runs one context menu shared by single-line and multi-line edit fields. A
 * right click on a field wired by AssignEditPopupMenu reaches PopupFor, which remembers the field,
 * lets DoPopup set the items' enabled state from it and then shows the menu. A triggered item goes
 * to ItemClick, which acts on the widget holding the keyboard focus and not on the remembered
 * field. Both the click and the popup run inside GuardBoundary.
 */
#include "terminal/widgets/UnitDefaultEditPopupMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "controls/UnitFlatStyle.h"
#include "core/UnitErrorGuard.h"

namespace {

// What the menu needs to know of an edit field, single- or multi-line.
struct TEditFacts {
  bool canUndo = false;
  bool readOnly = false;
  bool hasSelection = false;
  bool hasText = false;
  bool caretAtEnd = false;
};

bool IsEditControl(const QWidget *control) {
  return qobject_cast<const QLineEdit *>(control) || qobject_cast<const QPlainTextEdit *>(control);
}

// Takes a snapshot, so it holds only until the next edit. A widget of neither kind, or null,
// leaves every fact false.
TEditFacts FactsOf(QWidget *control) {
  TEditFacts facts;
  if (auto *edit = qobject_cast<QLineEdit *>(control)) {
    facts.canUndo = edit->isUndoAvailable();
    facts.readOnly = edit->isReadOnly();
    facts.hasSelection = edit->hasSelectedText();
    facts.hasText = !edit->text().isEmpty();
    facts.caretAtEnd = edit->cursorPosition() >= edit->text().size();
  } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
    const QTextCursor cursor = memo->textCursor();
    facts.canUndo = memo->document()->isUndoAvailable();
    facts.readOnly = memo->isReadOnly();
    facts.hasSelection = cursor.hasSelection();
    facts.hasText = !memo->document()->isEmpty();
    facts.caretAtEnd = cursor.atEnd();
  }
  return facts;
}

// Deletes the selection, or the one character after the caret when nothing is selected.
void DeleteForward(QWidget *control) {
  if (auto *edit = qobject_cast<QLineEdit *>(control)) {
    // With "abc" and the caret after "a", this selects "b" for del() to remove. At the end of the
    // text the selection stays empty and nothing is deleted.
    if (!edit->hasSelectedText()) edit->cursorForward(true, 1);
    edit->del();
  } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
    QTextCursor cursor = memo->textCursor();
    if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // textCursor() returns a copy, so the moved caret has to be handed back to the editor.
    memo->setTextCursor(cursor);
  }
}

// A template because QLineEdit and QPlainTextEdit share these method names but no base class that
// declares them. Deletion goes through DeleteForward, since QPlainTextEdit has no del(). An item
// outside the six does nothing.
template <class Edit>
void RunOn(Edit *edit, const QAction *item, const TDefaultEditPopupMenu &menu) {
  if (item == menu.NUndo) {
    edit->undo();
  } else if (item == menu.NCopy) {
    edit->copy();
  } else if (item == menu.NPaste) {
    edit->paste();
  } else if (item == menu.NCut) {
    edit->cut();
  } else if (item == menu.NDelete) {
    DeleteForward(edit);
  } else if (item == menu.NSelAll) {
    edit->selectAll();
  }
}

}  // namespace

TDefaultEditPopupMenu::TDefaultEditPopupMenu(QWidget *Owner) : TExPopupMenu(Owner) {
  auto add = [this](const char *name, const QString &caption, const char *shortcut) {
    QAction *item = addAction(caption);
    item->setObjectName(QLatin1String(name));
    // A null shortcut, as for NDelete, leaves the item without a key sequence.
    if (shortcut) item->setShortcut(QKeySequence(QLatin1String(shortcut)));
    connect(item, &QAction::triggered, this, [this, item] {
      GuardBoundary("TDefaultEditPopupMenu.ItemClick", [&] { ItemClick(item); }, this);
    });
    return item;
  };
  NUndo = add("NUndo", QStringLiteral("Отменить"), "Ctrl+Z");
  addSeparator();
  NCopy = add("NCopy", QStringLiteral("Копировать"), "Ctrl+C");
  NPaste = add("NPaste", QStringLiteral("Вставить"), "Ctrl+V");
  NCut = add("NCut", QStringLiteral("Вырезать"), "Ctrl+X");
  NDelete = add("NDelete", QStringLiteral("Удалить"), nullptr);
  addSeparator();
  NSelAll = add("NSelAll", QStringLiteral("Выделить все"), "Ctrl+A");
}

void TDefaultEditPopupMenu::DoPopup(QObject *Sender) {
  const QList<QAction *> items = {NUndo, NCopy, NPaste, NCut, NDelete, NSelAll};
  // PopupFor passes the menu itself, which is not a QAction, and so goes on to the checks below.
  if (qobject_cast<QAction *>(Sender)) {
    for (QAction *item : items) item->setEnabled(true);
    return;
  }
  // Also taken when the remembered field is null, for example because it was destroyed and the
  // QPointer cleared itself.
  if (!IsEditControl(popupComponent_)) {
    for (QAction *item : items) item->setEnabled(false);
    return;
  }
  const TEditFacts facts = FactsOf(popupComponent_);
  const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
  // In a read-only field with selected text only copy and select all stay enabled. In an editable
  // "abc" with the caret at 3 and no selection, delete is disabled because nothing follows the
  // caret.
  NUndo->setEnabled(facts.canUndo && !facts.readOnly);
  NCopy->setEnabled(facts.hasSelection);
  NPaste->setEnabled(clipboardText && !facts.readOnly);
  NCut->setEnabled(facts.hasSelection && !facts.readOnly);
  NDelete->setEnabled(!facts.readOnly && (facts.hasSelection || !facts.caretAtEnd));
  NSelAll->setEnabled(facts.hasText);
}

void TDefaultEditPopupMenu::PopupFor(QWidget *Component, const QPoint &GlobalPos) {
  // Must be set before DoPopup, which reads it to choose the enabled items.
  popupComponent_ = Component;
  DoPopup(this);
  popup(GlobalPos);
}

void TDefaultEditPopupMenu::ItemClick(QAction *Item) {
  QWidget *control = QApplication::focusWidget();
  if (auto *edit = qobject_cast<QLineEdit *>(control)) {
    RunOn(edit, Item, *this);
  } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
    RunOn(memo, Item, *this);
  }
}

void AssignEditPopupMenu(TDefaultEditPopupMenu *Menu, QWidget *Component) {
  if (!Menu || !Component) return;
  QList<QWidget *> controls = Component->findChildren<QWidget *>();
  // findChildren returns descendants only, so Component is added to cover the case where it is an
  // edit field itself.
  controls.prepend(Component);
  QPointer<TDefaultEditPopupMenu> menu(Menu);
  for (QWidget *control : controls) {
    if (!IsEditControl(control)) continue;
    if (auto *flat = qobject_cast<TFSEdit *>(control)) flat->SetPopupMenu(Menu);
    // Qt emits customContextMenuRequested only under this policy.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops an earlier connection to the same menu, so assigning it twice does not open it twice
    // per click. With Menu as the receiver below, the connection also ends when the menu is
    // destroyed.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, Menu, nullptr);
    QObject::connect(control, &QWidget::customContextMenuRequested, Menu,
                     [menu, control](const QPoint &pos) {
                       GuardBoundary("TDefaultEditPopupMenu.DoPopup", [&] {
                         // A multi-line edit reports the point on its viewport.
                         auto *memo = qobject_cast<QPlainTextEdit *>(control);
                         QWidget *origin = memo ? memo->viewport() : control;
                         menu->PopupFor(control, origin->mapToGlobal(pos));
                       });
                     });
  }
}
