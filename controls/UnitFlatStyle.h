// TFSPanel, TFSEdit and TFSAltComboBox, the flat look of the system's standard
// controls: a panel with a one-pixel frame, an edit and a combo box with a thin flat
// frame that can turn red for invalid input, and the keyboard cues that make focus
// rectangles and accelerator underlines appear once the keyboard is used.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/UnitColors.h"

class QMenu;

// Keyboard cues of a form (its UI state): hidden until the keyboard is used while
// visual styles are on; always shown on the classic face.
inline constexpr unsigned UISF_HIDEFOCUS = 0x1;
inline constexpr unsigned UISF_HIDEACCEL = 0x2;

// Tab, Backtab and the arrow keys show focus rectangles on the control's form, Alt
// shows accelerator underlines; other keys do nothing. Key is a Qt::Key.
void ShowKeyboardCues(QWidget *control, int key);
// Whether the control's form hides the given cue (UISF_HIDEFOCUS or UISF_HIDEACCEL).
bool KeyboardCuesHidden(const QWidget *control, unsigned cue);

// Frame modes of flat edits and combo boxes.
inline constexpr int kFrameNormal = 0;
inline constexpr int kFrameError = 1;
inline constexpr int kFrameCustom = 2;

// Paints the flat frame over a control's border. Window is the control's whole
// rectangle; a control with a single-line border of its own (wsBorder) keeps it, and
// with visual styles on mode 0 keeps the themed border.
void PaintFlatFrame(QPainter &dc, const QRect &window, bool wsBorder, TColor color,
                    TColor frameColor, int mode);
// Width raised frame: top and left in TopColor, bottom and right in BottomColor.
void DrawFrame3D(QPainter &canvas, QRect rect, TColor topColor, TColor bottomColor, int width);

// The context menu flat edits take when they have none of their own; none until the
// contact window sets it. A deleted menu reads as none.
QMenu *DefaultEditPopupMenu();
void SetDefaultEditPopupMenu(QMenu *menu);

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The horizontal alignment of an edit's text, vertically centred.
inline Qt::Alignment EditTextAlignment(TAlignment Value) {
  const Qt::Alignment h = Value == taRightJustify ? Qt::AlignRight
                          : Value == taCenter     ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

class TFSPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFSPanel(QWidget *parent = nullptr);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TColor ColorHighLight() const { return colorHighLight_; }
  TColor ColorShadow() const { return colorShadow_; }
  // Index 0 is ColorHighLight, 1 ColorShadow.
  void SetColorByIndex(int index, TColor value);
  // With ParentColor (the default) the panel shows its parent's colour.
  TColor Color() const;
  void SetColor(TColor value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  std::function<void(TFSPanel *)> OnMouseEnter;
  std::function<void(TFSPanel *)> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  bool transparent_ = false;
  TColor colorHighLight_ = kFlatFrameColor;
  TColor colorShadow_ = kFlatFrameColor;
  TColor color_ = clBtnFace;
  bool parentColor_ = true;
  QString caption_;
  TAlignment alignment_ = taCenter;
};

enum TBorderStyle { bsNone, bsSingle };

class TFSEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TFSEdit(QWidget *parent = nullptr);

  int ErrorBorder() const { return errorBorder_; }
  void SetErrorBorder(int mode);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor value);
  QString EmptyCaption() const { return emptyCaption_; }
  void SetEmptyCaption(const QString &text);
  TColor EmptyCaptionColor() const { return emptyCaptionColor_; }
  void SetEmptyCaptionColor(TColor value);
  bool SelectAllOnClick() const { return selectAllOnClick_; }
  void SetSelectAllOnClick(bool value) { selectAllOnClick_ = value; }
  // Entering by Tab selects the text; entering by a click only with SelectAllOnClick.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  QString SuffixText() const { return suffixText_; }
  void SetSuffixText(const QString &text);
  TColor SuffixColor() const { return suffixColor_; }
  void SetSuffixColor(TColor value);
  int SuffixGap() const { return suffixGap_; }
  void SetSuffixGap(int value);
  // The background; enabling gives clWindow, disabling clBtnFace.
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // A 2-D edit with a single border has a plain one-pixel border and no flat frame.
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  QMenu *PopupMenu() const;
  void SetPopupMenu(QMenu *menu);

  // Pastes the clipboard when the paste check allows it.
  void Paste();
  // True when a paste may go ahead: no check set, or a text on the clipboard that
  // the check accepts.
  bool CanPaste() const;
  // Whether the grey prompt is showing.
  bool PromptShowing() const;
  // Where the suffix note starts; -1 when it is not drawn.
  int SuffixLeft() const;

  std::function<void(TFSEdit *sender, const QString &text, bool &allow)> OnNotifyCanPaste;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  bool HasWindowBorder() const;
  int BorderWidth() const;
  void ApplyLook();
  QRect ClientRect() const;
  int TextHeight() const;

  bool selectOnRelease_ = false;
  int errorBorder_ = kFrameNormal;
  TColor frameColor_ = kFlatFrameColor;
  QString emptyCaption_;
  TColor emptyCaptionColor_ = clGray;
  bool selectAllOnClick_ = false;
  bool autoSelect_ = true;
  QString suffixText_;
  TColor suffixColor_ = clGray;
  int suffixGap_ = 2;
  TColor color_ = clWindow;
  bool ctl3D_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  QPointer<QMenu> popupMenu_;
};

class TFSAltComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TFSAltComboBox(QWidget *parent = nullptr);

  int ErrorBorder() const { return errorBorder_; }
  void SetErrorBorder(int mode);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor value);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  int errorBorder_ = kFrameNormal;
  TColor frameColor_ = kFlatFrameColor;
};
