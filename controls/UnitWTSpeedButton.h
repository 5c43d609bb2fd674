// The system's toolbar and tool button: glyphs from an image list (separate ones while
// down or disabled, an overlay badge), a caption that can be hidden, a width that can
// follow the content, a drop arrow, and a popup menu in place of the click.
#pragma once

#include <QPointer>

#include "controls/UnitSpeedButton.h"

class QMenu;
class QPainter;
class TImageList;

// Toolbar button states of the visual styles.
enum TToolbarButtonState { TS_NORMAL = 1, TS_HOT, TS_PRESSED, TS_DISABLED, TS_CHECKED, TS_HOTCHECKED };

class TWTSpeedButton : public TSpeedButton {
 public:
  explicit TWTSpeedButton(QWidget *Parent = nullptr);
  ~TWTSpeedButton() override;

  TImageList *Images() const;
  void SetImages(TImageList *Value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  int DownImageIndex() const { return downImageIndex_; }
  void SetDownImageIndex(int Value);
  int DisabledImageIndex() const { return disabledImageIndex_; }
  void SetDisabledImageIndex(int Value);
  int OverlayImageIndex() const { return overlayImageIndex_; }
  void SetOverlayImageIndex(int Value);
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool Value);
  int AdjustAddSpace() const { return adjustAddSpace_; }
  void SetAdjustAddSpace(int Value);
  bool Themed() const { return themed_; }
  void SetThemed(bool Value);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool Value);
  bool ShowDropArrow() const { return showDropArrow_; }
  void SetShowDropArrow(bool Value);
  bool Framed() const { return framed_; }
  void SetFramed(bool Value);
  QMenu *DropDownMenu() const;
  void SetDropDownMenu(QMenu *Value);

  bool Hot() const { return hot_; }
  bool MenuShowing() const { return menuShowing_; }

  // GroupIndex becomes the first number from Value up that no speed button of the
  // parent uses; never 0.
  void SetUniqueGroupIndex(int Value);
  static bool IsGroupIndexUsed(int N, const QWidget *Parent);
  static int GetButtonAutoWidth(TWTSpeedButton *Button);

  // The rectangle the content needs, from (0, 0); only its width is used.
  virtual void CalcAutoSizeRect(QRect &Rect);
  virtual void AdjustWidth();
  // In a layout an auto-width button asks for the width its content needs; a layout
  // would otherwise squeeze it to nothing.
  QSize sizeHint() const override;

  // Which toolbar part state the visual styles draw for the current state.
  TToolbarButtonState ThemeState() const;

  void Click() override;

  TNotifyEvent OnBeforePaint;
  TNotifyEvent OnAfterPaint;

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void paintEvent(QPaintEvent *Event) override;

 private:
  QString ShownCaption() const { return showCaption_ ? Caption() : QString(); }
  bool ThemedPainting() const;

  bool hot_ = false;
  QPointer<TImageList> images_;
  bool autoWidth_ = false;
  int downImageIndex_ = -1;
  int imageIndex_ = -1;
  int disabledImageIndex_ = -1;
  bool themed_ = true;
  bool showCaption_ = true;
  int adjustAddSpace_ = 0;
  bool showDropArrow_ = false;
  int overlayImageIndex_ = -1;
  bool framed_ = false;
  QPointer<QMenu> dropDownMenu_;
  bool menuShowing_ = false;
};
