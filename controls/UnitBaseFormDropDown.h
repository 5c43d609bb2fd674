// TFormDropDown, TBaseDropDownCnt and TDropPanel, drop-downs: a borderless topmost form
// that takes a panel of controls as its only child, opens under (or above) its anchor
// button, keeps that button pressed while it is open and closes on losing activation,
// on Escape or on a press of the anchor, reporting how it closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/UnitSpeedButton.h"
// The drop-downs report the dialogs' modal results (mrNone, mrOk, mrCancel).
#include "core/widgets/UnitExDialogs.h"

class TWTSpeedButton;
class TFormDropDown;
class THookComponent;
struct THookMessage;


class TFormDropDown : public QWidget {
 public:
  // Parent is the form the drop-down stays above; Owner is told when it closes (when it
  // is a drop-down component) and takes the form with it when it goes.
  TFormDropDown(QObject *Owner, QWidget *Parent);
  ~TFormDropDown() override;

  int ModalResult() const { return modalResult_; }
  void SetModalResult(int Value) { modalResult_ = Value; }
  QWidget *Anchor() const { return anchor_; }
  QObject *Owner() const { return owner_; }

  void CloseWithResult(int ModalResult);
  // Keeps the form open when it loses activation, for good.
  void KeepOpen() { ++keepOpen_; }
  void SetAnchor(QWidget *Anchor);

  // Called instead of releasing the anchor button when the form lets go of it.
  TNotifyEvent OnReleaseAnchor;

 protected:
  bool event(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

 private:
  void ReleaseAnchor(bool AnchorAlive);
  void AnchorMouseDown(Qt::MouseButton Button);
  void ActivationHook(THookComponent &Hook, QObject *Owner, int Index, THookMessage &Message);

  int keepOpen_ = 0;
  int modalResult_ = mrNone;
  bool closed_ = false;
  bool destroying_ = false;
  QPointer<QWidget> anchor_;
  QPointer<QObject> owner_;
  QMetaObject::Connection anchorGone_;
};

// A component that ties one speed button to a drop-down whose content a descendant
// supplies; DropDown is the button's click handler.
class TBaseDropDownCnt : public QObject {
 public:
  explicit TBaseDropDownCnt(QObject *Owner = nullptr);

  int Alignment() const { return alignment_; }
  void SetAlignment(int Value) { alignment_ = Value; }
  TWTSpeedButton *Button() const;
  // Descendants dress the button for their own drop-down.
  virtual void SetButton(TWTSpeedButton *Value);
  TFormDropDown *DropDownForm() const { return dropDownForm_; }
  QWidget *Content() const { return content_; }

  void DropDown(QObject *Sender);

  // The drop-down's content; none means there is nothing to drop down.
  virtual QWidget *GetDropDownControl() { return nullptr; }
  virtual void InitDropDown(QObject * /*Sender*/) {}
  virtual void CloseUp(int /*ModalResult*/) {}

 private:
  int alignment_ = 1;
  QPointer<TWTSpeedButton> button_;
  QPointer<TFormDropDown> dropDownForm_;
  QPointer<QWidget> content_;
};

// The panel the drop-down contents are built on: raised, with a black frame.
class TDropPanel : public QWidget {
 public:
  explicit TDropPanel(QWidget *Parent = nullptr);

  TColor Color() const { return color_; }
  void SetColor(TColor Value);

 protected:
  void paintEvent(QPaintEvent *Event) override;

 private:
  TColor color_ = clBtnFace;
};

TFormDropDown *ShowDropDownForm(QObject *Owner, QWidget *Anchor, QWidget *Content,
                                const TNotifyEvent &InitProc, int Alignment);
// The click guard of every drop-down button: false when this click only closed the
// drop-down of Anchor (the anchor is then released).
bool CanOpenDropDown(QWidget *Anchor);
void PlaceDropDown(QWidget *Control, QWidget *Anchor, int Width, int Height, int Alignment);
// Where a drop-down of Width x Height goes for an anchor whose bottom-left corner is at
// AnchorBottomLeft on the monitor Monitor. Alignment 0 lines up the right edges, 1 the
// left edges, 2 centres; it goes above the anchor when it does not fit below.
QPoint CalcDropDownPos(QPoint AnchorBottomLeft, QSize AnchorSize, int Width, int Height,
                       int Alignment, const QRect &Monitor);
void SetAnchorDown(QWidget *Control, bool Down);
void FitClientToChildren(QWidget *Control);
void CloseParentForm(QWidget *Control, int ModalResult);
// The anchor whose press has just closed its drop-down, or none.
QWidget *LastClosingAnchor();
