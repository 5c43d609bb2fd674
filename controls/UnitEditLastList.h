// TDDEdit, the edit with a list of suggestions under it while the user types: the owner
// supplies the suggestions for the current text and decides what choosing one does. The
// list is driven from the edit's keyboard and by the mouse; the focus never leaves the
// edit.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitSpeedButton.h"

class TPopupListbox;

class TDDEdit : public TFSEdit {
 public:
  explicit TDDEdit(QWidget *Parent = nullptr);
  ~TDDEdit() override;

  virtual void GetItems(QStringList &Items);
  virtual void ApplyItem(int Index, const QStringList &Items);
  bool IsDroppedDown() const;
  void DropDown();
  // True when it has just opened the list.
  bool RefillDropDown();
  void CloseDropDown(bool Accept);
  // Text from code: no refill is asked for, and an empty text closes the list.
  void SetText(const QString &Value);

  TPopupListbox *List() const;

  TNotifyEvent OnListCreated;
  std::function<void(QStringList &Items)> OnGetItems;
  std::function<void(TDDEdit *Sender, int Index, const QStringList &Items)> OnApplyItem;
  std::function<void(QObject *Sender, bool Accept)> OnCloseUp;
  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  void keyPressEvent(QKeyEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;

 private:
  bool HandleListKey(QKeyEvent *Event);
  void KeepCursorOverSelection(int OldIndex);

  QPointer<TPopupListbox> list_;
  bool pending_ = false;
  bool enterConsumed_ = false;
};

// Height of an open list of Count rows: at most ten rows show.
int SuggestionListHeight(int Count, int ItemHeight);
