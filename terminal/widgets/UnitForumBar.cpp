/*
 * Keeps a row of buttons packed from the left edge of a panel and sizes the panel to fit them.
 * Adding, showing or hiding a button leads to Arrange, which lays the row out at once or, between
 * BeginUpdate and EndUpdate, only notes that a layout is due. Panel and buttons are held through
 * QPointer, so a widget that Qt has already destroyed reads as null.
 */
#include "terminal/widgets/UnitForumBar.h"

#include <QFont>
#include <QWidget>

#include "catalogs/UnitCatalogFuncs.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"

TForumBar::TForumBar(QWidget *Panel) : panel_(Panel), images_(GetResImageList()) {}

TForumBar::~TForumBar() {
  // If the panel was destroyed first it took its child buttons along; their pointers are null by
  // now and the delete does nothing.
  for (QPointer<TForumSpeedButton> &button : buttons_) delete button.data();
}

TForumSpeedButton *TForumBar::AddButton(const QString &Caption, const QString &RightsText,
                                        bool Main, const QFont *Font, int ForumKey) {
  if (!panel_) return nullptr;
  auto *button = new TForumSpeedButton(panel_);  // deleted with the bar
  button->SetCaption(Caption);
  if (Font) button->setFont(*Font);
  button->SetFlat(true);
  button->SetTransparent(false);
  button->SetImages(images_);
  button->SetImageIndex(imageIndex_);
  button->setGeometry(0, 0, TWTSpeedButton::GetButtonAutoWidth(button) + 2, panel_->height());
  button->SetForumKey(ForumKey);
  button->SetRightsText(RightsText);
  button->OnClick = [this](QObject *Sender) {
    if (OnClick) GuardBoundary("TForumBar.ButtonClick", [&] { OnClick(Sender); }, panel_);
  };
  button->show();
  if (Main) mainButton_ = button;
  buttons_.emplace_back(button);
  Arrange();
  return button;
}

TForumSpeedButton *TForumBar::GetButton(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return buttons_[static_cast<std::size_t>(Index)];
}

TForumSpeedButton *TForumBar::FindByKey(int Key) const {
  for (const QPointer<TForumSpeedButton> &button : buttons_) {
    if (button && button->ForumKey() == Key) return button;
  }
  return nullptr;
}

void TForumBar::SetButtonVisible(TForumSpeedButton *Button, bool Visible) {
  // isHidden reads the button's own flag; isVisible would also be false while the panel itself is
  // not on screen.
  if (!Button || Button->isHidden() == !Visible) return;
  Button->setVisible(Visible);
  Arrange();
}

void TForumBar::FilterByRights(const QString &RightsText) {
  BeginUpdate();
  for (std::size_t i = 1; i < buttons_.size(); ++i) {
    TForumSpeedButton *button = buttons_[i];
    if (button) SetButtonVisible(button, ContainsAnyBracketKey(RightsText, button->RightsText()));
  }
  EndUpdate();
}

int TForumBar::VisibleCount() const {
  int count = 0;
  for (const QPointer<TForumSpeedButton> &button : buttons_) {
    if (button && button != mainButton_ && !button->isHidden()) ++count;
  }
  return count;
}

void TForumBar::BeginUpdate() {
  ++updateCount_;
}

void TForumBar::EndUpdate() {
  if (updateCount_ == 0) return;
  // Brackets nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1, and
  // the second arranges once however many requests came in.
  if (--updateCount_ == 0 && pendingArrange_ > 0) Arrange();
}

void TForumBar::Arrange() {
  if (updateCount_ > 0) {
    ++pendingArrange_;
    return;
  }
  pendingArrange_ = 0;
  if (!panel_) return;
  // Set directly, because SetButtonVisible would call back into Arrange.
  if (mainButton_) mainButton_->setVisible(VisibleCount() == 0);
  // Hidden buttons take no room: widths 50, 60 (hidden) and 40 give positions 0 and 50 and a panel
  // 90 wide.
  int left = 0;
  for (const QPointer<TForumSpeedButton> &button : buttons_) {
    if (!button || button->isHidden()) continue;
    button->move(left, button->y());
    left += button->width();
  }
  panel_->resize(left, panel_->height());
}
