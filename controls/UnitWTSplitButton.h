// A windowless button with a main part and a narrow drop-down part at its right end:
// the main part clicks, the drop-down part pops up a menu. It follows the mouse itself
// so that a press begun on one part and released on the other does nothing.
#pragma once

#include <QPointer>
#include <QWidget>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class QMenu;
class TImageList;

class TWTSplitButton : public QWidget {
 public:
  explicit TWTSplitButton(QWidget *Parent = nullptr);
  ~TWTSplitButton() override;

  // 0 outside both parts (the column between them included), 1 main part, 2 drop-down.
  int HitTest(int X, int Y);
  int GetDropDownWidth();
  int GetAutoWidth();
  virtual void CalcAutoSizeRect(QRect &Rect);
  virtual void AdjustWidth();
  // In a layout an auto-width button asks for the width its content needs.
  QSize sizeHint() const override;
  virtual void Click();

  QString Caption() const { return caption_; }
  void SetCaption(const QString &Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  TImageList *Images() const;
  void SetImages(TImageList *Value);
  QMenu *DropDownMenu() const;
  void SetDropDownMenu(QMenu *Value);
  int ExtraWidth() const { return extraWidth_; }
  void SetExtraWidth(int Value) { extraWidth_ = Value; }
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool Value);
  bool MainPartIsDropDown() const { return mainPartIsDropDown_; }
  void SetMainPartIsDropDown(bool Value) { mainPartIsDropDown_ = Value; }
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool Value);
  int OverlayImageIndex() const { return overlayImageIndex_; }
  void SetOverlayImageIndex(int Value);

  bool Hot() const { return hot_; }
  int PressedPart() const { return pressedPart_; }
  bool MenuShowing() const { return menuShowing_; }

  TNotifyEvent OnClick;
  TNotifyEvent OnBeforePaint;
  TNotifyEvent OnAfterPaint;

 protected:
  bool event(QEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  void PaintClassic(QPainter &Canvas, QRect &R, const QColor &TextColor);
  void SetHot(bool Value);

  bool tracking_ = false;
  int dropDownWidth_ = -1;
  bool suppressMenu_ = false;
  bool menuShowing_ = false;
  bool hot_ = false;
  int spacing_ = 4;
  int margin_ = -1;
  int imageIndex_ = -1;
  QPointer<TImageList> images_;
  QPointer<QMenu> dropDownMenu_;
  int pressedPart_ = 0;
  int extraWidth_ = 0;
  bool autoWidth_ = false;
  bool mainPartIsDropDown_ = false;
  bool droppedDown_ = false;
  int overlayImageIndex_ = -1;
  QString caption_;
  TColor color_ = clBtnFace;
  bool transparent_ = false;
};
