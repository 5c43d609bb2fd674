/*
 * Lays out flat buttons in a row on a panel it is given, one for each menu action handed in,
 * behind a small toggle that shows or hides their captions. AddButton creates and sizes a button
 * but leaves it at the left edge; Arrange then sets the positions and the panel's width and shows
 * the panel, so it has to follow the last AddButton. The caption state is shared: new buttons
 * start with it, and changing it resizes the existing ones and arranges again.
 */
#include "terminal/widgets/UnitTerminalBar.h"

#include <QAction>
#include <QWidget>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"

namespace {

// The toggle's arrow pictures: pointing in while the captions show, out while they hide.
constexpr int kArrowCaptionsShown = 4;
constexpr int kArrowCaptionsHidden = 5;

// Leaves one pixel free above and below, to go with the top of 1 given to setGeometry: a panel 26
// high gets buttons of 24.
int ButtonHeight(const QWidget *panel) {
  return panel->height() - 2;
}

}  // namespace

TTerminalBar::TTerminalBar(QWidget *Panel) : panel_(Panel) {
  if (!panel_) return;
  panel_->hide();
  panel_->resize(0, panel_->height());
}

int TTerminalBar::ToggleImageIndex() const {
  return GetResImageIndex(QStringLiteral("BTN_ARROWS"),
                          showCaptions_ ? kArrowCaptionsShown : kArrowCaptionsHidden);
}

TWTSpeedButton *TTerminalBar::AddButton(QAction *Item) {
  if (!panel_ || !Item) return nullptr;
  if (!toggle_) {
    toggle_ = new TWTSpeedButton(panel_);  // owned by the panel
    toggle_->SetFlat(true);
    toggle_->SetImages(GetResImageList());
    toggle_->setGeometry(0, 1, 16, ButtonHeight(panel_));
    toggle_->setToolTip(QStringLiteral("Показать/Скрыть терминалы"));
    toggle_->SetImageIndex(ToggleImageIndex());
    toggle_->OnClick = [this](QObject *) { ToggleCaptions(); };
    toggle_->show();
  }
  ++count_;
  auto *button = new TWTSpeedButton(panel_);  // owned by the panel
  button->SetFlat(true);
  button->SetImages(GetResImageList());
  button->SetMargin(-1);
  button->SetSpacing(3);
  button->SetCaption(Item->text());
  auto *exItem = qobject_cast<TExMenuItem *>(Item);
  button->SetImageIndex(exItem ? exItem->ImageIndex() : -1);
  button->SetShowCaption(showCaptions_);
  // The click reaches whatever the menu item runs.
  QPointer<QAction> item(Item);
  button->OnClick = [item](QObject *) {
    if (item) item->trigger();
  };
  button->setObjectName(Item->objectName() + QStringLiteral("TerButton"));
  button->setGeometry(0, 1, TWTSpeedButton::GetButtonAutoWidth(button), ButtonHeight(panel_));
  button->show();
  return button;
}

void TTerminalBar::Arrange() {
  if (!panel_) return;
  if (count_ == 0) {
    panel_->hide();
    return;
  }
  int left = 0;
  // Children come in creation order, so the toggle, made first, lands leftmost. Visible widths of
  // 16, 60 and 40 give positions 0, 16 and 76 and a panel 116 wide.
  for (QObject *child : panel_->children()) {
    auto *control = qobject_cast<QWidget *>(child);
    // isHidden asks about the child itself; isVisible would be false for every child while the
    // panel is still hidden.
    if (!control || control->isHidden()) continue;
    control->move(left, control->y());
    left += control->width();
  }
  panel_->resize(left, panel_->height());
  if (panel_->isHidden() && left > 0) {
    panel_->move(0, panel_->y());
    panel_->show();
  }
}

void TTerminalBar::SetShowCaptions(bool Show) {
  if (Show == showCaptions_) return;
  showCaptions_ = Show;
  if (toggle_) toggle_->SetImageIndex(ToggleImageIndex());
  if (panel_) {
    for (QObject *child : panel_->children()) {
      auto *button = dynamic_cast<TWTSpeedButton *>(child);
      if (!button || button == toggle_) continue;
      button->SetShowCaption(Show);
      button->resize(TWTSpeedButton::GetButtonAutoWidth(button), button->height());
    }
  }
  Arrange();
}

void TTerminalBar::ToggleCaptions() {
  SetShowCaptions(!showCaptions_);
}
