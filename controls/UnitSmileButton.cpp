#include "controls/UnitSmileButton.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "controls/UnitResImages.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

namespace {

constexpr int kPickerRows = 4;
// Columns from this one on live in the extra part.
constexpr int kMainColumns = 5;
// Room for the panel's black frame and a pixel of face around the parts.
constexpr int kBorder = 2;
constexpr int kToggleWidth = 16;
// Modal result of a chosen smiley: its entry number plus this.
constexpr int kSmileResultBase = 1000;

// Entry numbers of each picker row: first the entries of the row's own group, then the
// free entries (group 0) in table order, carried on from row to row, until the row is
// as long as the others.
std::vector<std::vector<int>> PickerRows(const TSmiles &smiles) {
  int shown = 0;
  for (int i = 0; i < smiles.Count(); ++i)
    if (smiles.Items(i).Group != 1) ++shown;
  const int rowLength = (shown + kPickerRows - 1) / kPickerRows;
  std::vector<std::vector<int>> rows(kPickerRows);
  int nextFree = 0;
  for (int r = 0; r < kPickerRows; ++r) {
    std::vector<int> &row = rows[static_cast<std::size_t>(r)];
    for (int i = 0; i < smiles.Count(); ++i)
      if (smiles.Items(i).Group == r + 2) row.push_back(i);
    for (; nextFree < smiles.Count() && static_cast<int>(row.size()) < rowLength; ++nextFree)
      if (smiles.Items(nextFree).Group == 0) row.push_back(nextFree);
  }
  return rows;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TSmileButton

TSmileButton::TSmileButton(QObject *Owner) : TBaseDropDownCnt(Owner), smiles_(AcquireSmiles()) {
  AcquireResourceImages();
}

TSmileButton::~TSmileButton() {
  // The button may outlive us; its click must not reach a gone picker.
  if (TWTSpeedButton *button = Button()) button->OnClick = nullptr;
  ReleaseResourceImages();
  ReleaseSmiles();
}

void TSmileButton::SetButton(TWTSpeedButton *Value) {
  if (TWTSpeedButton *old = Button(); old && old != Value) old->OnClick = nullptr;
  TBaseDropDownCnt::SetButton(Value);
  if (!Value) return;
  Value->OnClick = [this](QObject *Sender) { DropDown(Sender); };
  Value->SetAllowAllUp(true);
  Value->SetCaption(QString());
  Value->SetImages(GetResImageList());
  Value->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_SMILE"), 0));
  Value->SetShowDropArrow(true);
  Value->SetAutoWidth(true);
  Value->setToolTip(QStringLiteral("Добавить смайл"));
  Value->setProperty("ShowHint", true);
  // A group of its own keeps the button down while its drop-down is open.
  Value->SetUniqueGroupIndex(43);
}

QWidget *TSmileButton::GetDropDownControl() {
  return new TSmilePanel(this, showExtra_);
}

void TSmileButton::InitDropDown(QObject *Sender) {
  if (auto *panel = dynamic_cast<TSmilePanel *>(Sender)) panel->BuildPanel(*smiles_);
}

void TSmileButton::CloseUp(int) {
  if (auto *panel = dynamic_cast<TSmilePanel *>(Content())) showExtra_ = panel->ShowExtra();
}

// ---------------------------------------------------------------------------------------
// TSmilePanel

TSmilePanel::TSmilePanel(TSmileButton *Owner, bool ShowExtra, QWidget *Parent)
    : TDropPanel(Parent), owner_(Owner), showExtra_(ShowExtra) {}

void TSmilePanel::BuildPanel(const TSmiles &Smiles) {
  if (mainPart_) return;
  mainPart_ = new QWidget(this);
  extraPart_ = new QWidget(this);
  toggleButton_ = new TWTSpeedButton(this);
  toggleButton_->SetFlat(true);
  toggleButton_->SetImages(GetResImageList());
  toggleButton_->OnClick = [this](QObject *) { ToggleClick(); };

  const std::vector<std::vector<int>> rows = PickerRows(Smiles);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const int index = rows[r][c];
      const TSmileInfo &info = Smiles.Items(index);
      const bool main = c < kMainColumns;
      auto *button = new TWTSpeedButton(main ? mainPart_ : extraPart_);
      button->SetFlat(true);
      button->SetImages(Smiles.SmileImages());
      button->SetImageIndex(info.ImageIndex);
      button->SetShowCaption(false);
      button->setToolTip(info.Hint.isEmpty() ? info.Code : info.Code + u' ' + info.Hint);
      button->setProperty("ShowHint", true);
      button->OnClick = [this, index](QObject *) { SmileClick(index); };
      const int size = TWTSpeedButton::GetButtonAutoWidth(button);
      const int column = static_cast<int>(main ? c : c - kMainColumns);
      button->setGeometry(column * size, static_cast<int>(r) * size, size, size);
      button->show();
    }
  }
  FitClientToChildren(mainPart_);
  FitClientToChildren(extraPart_);
  const int partHeight = std::max(mainPart_->height(), extraPart_->height());
  resize(width(), partHeight + 2 * kBorder);
  mainPart_->move(kBorder, kBorder);
  toggleButton_->setGeometry(0, kBorder, kToggleWidth, partHeight);
  mainPart_->show();
  toggleButton_->show();
  UpdateLayout(false);
}

void TSmilePanel::UpdateLayout(bool Replace) {
  if (!mainPart_) return;
  extraPart_->setVisible(showExtra_);
  toggleButton_->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_ARROWS"), showExtra_ ? 5 : 4));
  int right = kBorder + mainPart_->width();
  if (showExtra_) {
    extraPart_->move(right + 1, kBorder);
    right += 1 + extraPart_->width();
  }
  if (!toggleButton_->isHidden()) {
    toggleButton_->move(right, kBorder);
    right += toggleButton_->width();
  }
  resize(right + kBorder, height());
  if (!Replace) return;
  auto *form = dynamic_cast<TFormDropDown *>(window());
  if (!form) return;
  PlaceDropDown(form, form->Anchor(), width(), height(), owner_ ? owner_->Alignment() : 1);
}

void TSmilePanel::ToggleClick() {
  showExtra_ = !showExtra_;
  UpdateLayout(true);
}

void TSmilePanel::SmileClick(int Index) {
  // Whatever goes wrong in the edit, the picker still closes.
  GuardBoundary("TSmilePanel.SmileClick", [&] {
    if (owner_) InsertSmile(owner_->Edit(), Index, owner_->Smiles(), !ShowSmiles());
  });
  CloseParentForm(this, Index + kSmileResultBase);
}
