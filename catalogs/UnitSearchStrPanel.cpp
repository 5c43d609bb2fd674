/*
 * Shows a small search prompt and passes its text on through a callback. ShowSearchStrPanel
 * creates the panel and lets the drop-down run Build, which makes the controls. Enter in the edit
 * presses the button, so both ways of searching end in Click, which calls OnSearch and then closes
 * the form.
 */
#include "catalogs/UnitSearchStrPanel.h"

#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/UnitErrorGuard.h"

#include <QKeyEvent>

namespace {

constexpr int kEditLeft = 3;
constexpr int kEditWidth = 100;
constexpr int kButtonTop = 4;
constexpr int kButtonHeight = 25;

}  // namespace

TSearchStrPanel::TSearchStrPanel(QWidget *parent) : TDropPanel(parent) {}

void TSearchStrPanel::Build() {
  edit_ = new TFSEdit(this);
  edit_->installEventFilter(this);
  findButton_ = new TWTButton(this);
  findButton_->setText(QStringLiteral("Искать"));
  // The width depends on the caption, so the button is sized first and moved once the edit is
  // placed.
  findButton_->setGeometry(0, kButtonTop, findButton_->GetAutoWidth() + 4, kButtonHeight);
  findButton_->OnClick = [this](QObject *sender) {
    GuardBoundary("TSearchStrPanel.Click", [&] { Click(sender); });
  };
  const int editHeight = edit_->sizeHint().height();
  edit_->setGeometry(kEditLeft, kButtonTop + (kButtonHeight - editHeight) / 2, kEditWidth,
                     editHeight);
  // right() is left + width - 1, hence the + 1. An edit at 3 with width 100 has right() 102, so
  // the button starts at 106.
  findButton_->move(edit_->geometry().right() + 1 + 3, kButtonTop);
  resize(findButton_->geometry().right() + 1 + 3, findButton_->geometry().bottom() + 1 + 4);
  edit_->setFocus();
}

void TSearchStrPanel::Click(QObject *sender) {
  if (!findButton_ || sender != findButton_) return;
  if (!edit_->text().isEmpty() && OnSearch) OnSearch(this);
  // Closing comes after the callback, which reads the text from the edit.
  CloseParentForm(findButton_, mrOk);
}

bool TSearchStrPanel::EditKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Enter on an empty text is used up but leaves the prompt open, while the button closes it.
  if (!edit_->text().isEmpty()) findButton_->click();
  return true;
}

bool TSearchStrPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    return GuardedValue("TSearchStrPanel.EditKeyDown", false, [&] { return EditKeyDown(key); });
  }
  return TDropPanel::eventFilter(watched, event);
}

TSearchStrPanel *ShowSearchStrPanel(QWidget *anchor, TNotifyEvent callback) {
  if (!CanOpenDropDown(anchor)) return nullptr;
  // Without an owner: the drop-down form takes it at once.
  auto *panel = new TSearchStrPanel;
  panel->OnSearch = std::move(callback);
  ShowDropDownForm(nullptr, anchor, panel, [panel](QObject *) { panel->Build(); }, 0);
  return panel;
}
