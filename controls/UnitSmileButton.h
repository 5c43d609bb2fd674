// TSmileButton and TSmilePanel, the smiley picker of the message window: a speed button
// that drops down a panel of smiley buttons, four rows of the table's picker groups
// with the rarer columns behind a toggle, and puts the chosen smiley into its edit.
#pragma once

#include <QPointer>

#include "controls/UnitBaseFormDropDown.h"

class TSmiles;
class TSmilePanel;

class TSmileButton : public TBaseDropDownCnt {
 public:
  explicit TSmileButton(QObject *Owner = nullptr);
  ~TSmileButton() override;
  TSmileButton(const TSmileButton &) = delete;
  TSmileButton &operator=(const TSmileButton &) = delete;

  // The edit or rich edit that receives the smiley; forgotten when it is destroyed.
  QWidget *Edit() const { return edit_; }
  void SetEdit(QWidget *Value) { edit_ = Value; }
  // Whether the picker's extra columns are open; kept from one opening to the next.
  bool ShowExtra() const { return showExtra_; }
  void SetShowExtra(bool Value) { showExtra_ = Value; }
  TSmiles *Smiles() const { return smiles_; }

  void SetButton(TWTSpeedButton *Value) override;

  QWidget *GetDropDownControl() override;
  void InitDropDown(QObject *Sender) override;
  void CloseUp(int ModalResult) override;

 private:
  TSmiles *smiles_;
  QPointer<QWidget> edit_;
  bool showExtra_ = false;
};

class TSmilePanel : public TDropPanel {
 public:
  TSmilePanel(TSmileButton *Owner, bool ShowExtra, QWidget *Parent = nullptr);

  TSmileButton *Owner() const { return owner_; }
  QWidget *MainPart() const { return mainPart_; }
  QWidget *ExtraPart() const { return extraPart_; }
  TWTSpeedButton *ToggleButton() const { return toggleButton_; }
  bool ShowExtra() const { return showExtra_; }

  // Creates the smiley buttons from the table; the panel takes their size.
  void BuildPanel(const TSmiles &Smiles);
  // Shows or hides the extra columns; with Replace the open drop-down is placed again
  // for the new width.
  void UpdateLayout(bool Replace);

 private:
  void SmileClick(int Index);
  void ToggleClick();

  QPointer<TSmileButton> owner_;
  QWidget *mainPart_ = nullptr;
  QWidget *extraPart_ = nullptr;
  TWTSpeedButton *toggleButton_ = nullptr;
  bool showExtra_;
};
