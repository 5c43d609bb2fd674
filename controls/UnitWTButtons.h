// TWTButton, the system's push button: owner-painted with a rounded face of its own in
// fixed colours (or the desktop style's push button when visual styles are on), an
// optional glyph from an image list, a drop mark and a drop-down menu opening below or
// above.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <functional>

#include "controls/UnitColors.h"

class QMenu;
class QPainter;
class QStyle;
class TImageList;

class TWTButton : public QPushButton {
 public:
  // Item state bits of one paint.
  static constexpr unsigned ODS_SELECTED = 0x1;
  static constexpr unsigned ODS_DISABLED = 0x4;
  static constexpr unsigned ODS_FOCUS = 0x10;

  explicit TWTButton(QWidget *Parent = nullptr);
  ~TWTButton() override;

  // The preferred width, computed once and kept until the font, the caption or
  // ShowDropMark changes; callers set the width from it.
  int GetAutoWidth();

  bool SingleLine() const { return singleLine_; }
  void SetSingleLine(bool Value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int Value);
  TImageList *Images() const;
  void SetImages(TImageList *Value);
  bool DropDownUp() const { return dropDownUp_; }
  void SetDropDownUp(bool Value) { dropDownUp_ = Value; }
  QMenu *DropDownMenu() const;
  void SetDropDownMenu(QMenu *Value);
  bool PaintParentBg() const { return paintParentBg_; }
  void SetPaintParentBg(bool Value);
  bool ShowDropMark() const { return showDropMark_; }
  void SetShowDropMark(bool Value);
  int ExtraWidth() const { return extraWidth_; }
  void SetExtraWidth(int Value) { extraWidth_ = Value; }
  int OverlayImageIndex() const { return overlayImageIndex_; }
  void SetOverlayImageIndex(int Value);
  bool FillBackground() const { return fillBackground_; }
  void SetFillBackground(bool Value) { fillBackground_ = Value; }
  bool ShowFocusRect() const { return showFocusRect_; }
  void SetShowFocusRect(bool Value) { showFocusRect_ = Value; }
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  // The result a click hands to its dialog (0 none).
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int Value) { modalResult_ = Value; }

  bool Hot() const { return hot_; }
  bool MenuDropped() const { return menuDropped_; }

  // Runs on every click: the plain click, or the drop-down menu.
  virtual void Click();

  std::function<void(QObject *Sender)> OnClick;

  // Paints the face inside Rect and leaves in ContentRect the room for glyph and caption.
  // Theme is the style of the visual styles, or none when they are off.
  virtual void DrawButtonFace(QPainter &Canvas, QStyle *Theme, const QRect &Rect,
                              QRect &ContentRect, TColor Color, bool Enabled, bool Defaulted,
                              bool Hot, bool Pressed);
  virtual void DrawButton(QPainter &Canvas, const QRect &Rect, unsigned ItemState);

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  void changeEvent(QEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

 private:
  void PlainClick();
  void DropMenu();
  void DrawOwnFace(QPainter &Canvas, const QRect &Rect, QRect &ContentRect, bool Enabled,
                   bool Defaulted, bool Hot, bool Pressed);

  bool hot_ = false;
  bool mouseDown_ = false;
  int autoWidthCache_ = 0;
  QString autoWidthCaption_;
  bool singleLine_ = true;
  int imageIndex_ = -1;
  int margin_ = -1;
  int spacing_ = 4;
  QPointer<TImageList> images_;
  bool dropDownUp_ = false;
  QPointer<QMenu> dropDownMenu_;
  bool menuDropped_ = false;
  bool clickedDuringMenu_ = false;
  bool paintParentBg_ = false;
  bool showDropMark_ = false;
  int extraWidth_ = 0;
  int overlayImageIndex_ = -1;
  bool fillBackground_ = true;
  bool showFocusRect_ = true;
  TColor color_ = clBtnFace;
  int modalResult_ = 0;
};
