// TDropDownBox, a flat stand-in for a drop-down-list combo box: a panel showing the
// chosen entry (or a grey prompt) and a flat button; either drops down a plain list
// through the drop-down forms, and a click in the list chooses.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class QListWidget;
class TFSPanel;
class TFormDropDown;
class TWTSpeedButton;

class TDropDownBox : public QWidget {
 public:
  explicit TDropDownBox(QWidget *Parent = nullptr);
  ~TDropDownBox() override;

  QStringList &Items() { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // An index beyond the entries counts as nothing chosen.
  void SetItemIndex(int Index);
  QString EmptyText() const { return emptyText_; }
  void SetEmptyText(const QString &Text);
  TColor EmptyTextColor() const { return emptyTextColor_; }
  void SetEmptyTextColor(TColor Value) { emptyTextColor_ = Value; }
  void DropDown();

  TFSPanel *TextPanel() const { return panel_; }
  TWTSpeedButton *DropButton() const { return button_; }
  QListWidget *List() const;
  TFormDropDown *DropDownForm() const;

  TNotifyEvent OnChange;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

 private:
  void ShowText(const QString &Text, TColor Color);
  void ListClicked();

  TFSPanel *panel_;
  TWTSpeedButton *button_;
  QStringList items_;
  int itemIndex_ = 0;
  QString emptyText_;
  TColor emptyTextColor_ = clGray;
  QPointer<QListWidget> list_;
  QPointer<TFormDropDown> form_;
};
