// TWTDateMaskEdit, TWTSpinButton and TWTDateEditWithBtn, the time-of-day editor: a
// masked HH:MM edit with the flat frame (red for an error), and the same with a drop
// button and a list of the day's half hours that opens with the current time's row
// lying over the edit.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "controls/UnitColors.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitSpeedButton.h"

class TPopupListbox;

// A time of day as a fraction of a day, as stored times are compared and converted.
using TTime = double;

// "H:MM" or "HH:MM" (seconds optional) with the locale's time separator; Default when it
// is not a time of day.
TTime StrToTimeDef(const QString &Text, TTime Default);
QString FormatTime(TTime Value);
QChar TimeSeparator();

// Index of the entry nearest to T and whether it is exact; 0 and not exact for an empty
// list. Entries that are not times count as after every time.
int FindNearestTime(TTime T, const QStringList &Entries, bool &Exact);

class TWTDateMaskEdit : public QLineEdit {
 public:
  explicit TWTDateMaskEdit(QWidget *Parent = nullptr);

  bool ErrorBorder() const { return errorBorder_; }
  void SetErrorBorder(bool Value);
  bool CanPaste() const;
  void Paste();

  // The text as shown, blanks included.
  QString EditText() const { return displayText(); }

  std::function<void(QObject *Sender, const QString &Text, bool &Allow)> OnNotifyCanPaste;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void changeEvent(QEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

 private:
  void UpdateHeight();
  bool errorBorder_ = false;
};

// The small drop button, drawn as a combo box's button.
class TWTSpinButton : public QWidget {
 public:
  explicit TWTSpinButton(QWidget *Parent = nullptr);

  QWidget *FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget *Value) { focusControl_ = Value; }
  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDropClick;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;

 private:
  QPointer<QWidget> focusControl_;
  bool hot_ = false;
  bool pressed_ = false;
};

class TWTDateEditWithBtn : public TWTDateMaskEdit {
 public:
  explicit TWTDateEditWithBtn(QWidget *Parent = nullptr);
  ~TWTDateEditWithBtn() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool Value) { editorEnabled_ = Value; }
  TTime GetTimeValue() const;
  void SetTimeValue(TTime Value);
  TWTSpinButton *DropButton() const { return button_; }
  QStringList &DateStrings() { return dateStrings_; }
  int DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(int Value) { dropDownRows_ = Value; }
  TPopupListbox *List() const;

  virtual void ApplyItem(int Index, const QStringList &Items);
  bool IsDroppedDown() const;
  // Direction 0 none, 1 up, 2 down: with an exact match the list opens one row off.
  bool DropDownTimes(int Direction);
  void CloseTimeList(bool Accept);

  TNotifyEvent OnListCreated;
  std::function<void(QObject *Sender, int Index, const QStringList &Items)> OnApplyItem;
  std::function<void(QObject *Sender, bool Accept)> OnCloseUp;
  TNotifyEvent OnChange;

 protected:
  void keyPressEvent(QKeyEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void focusInEvent(QFocusEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void wheelEvent(QWheelEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  // Whether the digit rules refuse Key at caret position P.
  bool RefusedAt(int P, QChar Key) const;
  void PlaceButton();

  TAlignment alignment_ = taLeftJustify;
  bool editorEnabled_ = true;
  QStringList dateStrings_;
  int dropDownRows_ = 24;
  QWidget *holder_ = nullptr;
  TWTSpinButton *button_ = nullptr;
  QPointer<TPopupListbox> list_;
  bool destroying_ = false;
};
