// The numeric edit of option pages and dialogs: a flat edit with an up-down pair at its
// right edge that holds an integer, a floating-point or a hexadecimal value, keeps it
// within its limits, steps it by the buttons and the arrow keys and refuses characters
// that cannot belong to the value.
#pragma once

#include <QWidget>
#include <functional>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitSpeedButton.h"

enum TValueType { vtInteger, vtFloat, vtHex };
enum TUDBtnType { btNext, btPrev };

// The up-down pair: it never reaches a limit; every press is reported as a click on
// the upper (btNext) or lower (btPrev) half.
class TWTUpDown : public QWidget {
 public:
  explicit TWTUpDown(QWidget *Parent = nullptr);
  ~TWTUpDown() override;

  std::function<void(QObject *Sender, TUDBtnType Button)> OnClick;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

 private:
  bool busy_ = false;
  int pressedHalf_ = -1;  // 0 upper, 1 lower
};

class TFSSpinEdit : public TFSEdit {
 public:
  explicit TFSSpinEdit(QWidget *Parent = nullptr);
  ~TFSSpinEdit() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  double MinValue() const { return minValue_; }
  void SetMinValue(double Value) { minValue_ = Value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double Value) { maxValue_ = Value; }
  double Increment() const { return increment_; }
  void SetIncrement(double Value) { increment_ = Value; }
  int Decimal() const { return decimal_; }
  void SetDecimal(int Value);
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool Value) { editorEnabled_ = Value; }
  TValueType ValueType() const { return valueType_; }
  void SetValueType(TValueType Value);
  bool ArrowKeys() const { return arrowKeys_; }
  void SetArrowKeys(bool Value);

  double GetValue() const;
  void SetValue(double Value);
  // Equal limits mean no limits.
  double CheckValue(double X) const;

  TWTUpDown *UpDown() const { return upDown_; }
  int ButtonWidth() const;

  virtual bool IsValidChar(QChar Key) const;
  virtual void UpClick(QObject *Sender);
  virtual void DownClick(QObject *Sender);

  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;
  // Text changes from typing and from code; a step's own rewrite reports once.
  TNotifyEvent OnChange;
  // Sees each accepted character; setting it to 0 drops it.
  std::function<void(QObject *Sender, QChar &Key)> OnKeyPress;

 protected:
  virtual void Change();
  void keyPressEvent(QKeyEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  void Step(double Delta);
  void ResizeButton();
  void UpdateMinimumHeight();

  TAlignment alignment_ = taLeftJustify;
  double minValue_ = 0;
  double maxValue_ = 0;
  double increment_ = 1;
  int decimal_ = 2;
  bool suppressChange_ = false;
  bool editorEnabled_ = true;
  TValueType valueType_ = vtInteger;
  bool arrowKeys_ = true;
  TWTUpDown *upDown_ = nullptr;
};

// The desktop's width of a vertical scroll bar, which the small side buttons take.
int SystemScrollBarWidth();
// The locale's decimal separator, and its number format without digit grouping.
QChar DecimalSeparator();
// Rounds to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double Value);
