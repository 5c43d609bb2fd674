// TBrdPanel, TLabelWithImage and TWTSplitter, the small controls nearly every form
// places: the bordered panel (frame lines on chosen sides, solid or gradient fill, a
// one-line caption), the label with a picture before its caption, and the splitter with
// a row of embossed grip dots; and the two colour routines that adapt the standard blue
// caption colours to visual styles.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/UnitColors.h"
#include "controls/UnitFlatStyle.h"
#include "core/widgets/UnitOptionContainer.h"

class TImageList;

enum TSide { sdLeft, sdTop, sdRight, sdBottom };
using TSides = std::uint8_t;  // bit 0 left, bit 1 top, bit 2 right, bit 3 bottom
constexpr TSides SideBit(TSide side) {
  return static_cast<TSides>(1u << side);
}
inline constexpr TSides kAllSides = 0x0F;

enum TFillType { ftDefault, ftVGradient, ftHGradient };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

inline constexpr TColor kStandardFrameBlue = 7552000;     // $733C00
inline constexpr TColor kStandardCaptionFill = 15516348;  // $ECC2BC

TColor GetThemedFrameColor(TColor frameColor);
TColor GetThemedFillColor(TColor frameColor, TColor fillColor);

class TBrdPanel : public QWidget, public TColorOptionControl {
  Q_OBJECT
 public:
  explicit TBrdPanel(QWidget *parent = nullptr);

  TSides BevelSides() const { return bevelSides_; }
  void SetBevelSides(TSides value);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value);
  TSides BorderSides() const { return borderSides_; }
  // Aligned children (the layout) keep off the frame lines.
  void SetBorderSides(TSides value);
  TColor ColorEnd() const { return colorEnd_; }
  void SetColorEnd(TColor value);
  TFillType FillType() const { return fillType_; }
  void SetFillType(TFillType value);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  std::function<void(QObject *sender)> OnColorChanged;
  std::function<void(QObject *sender)> OnPaint;

  QString GetColorText() const override;
  void SetColorText(const QString &text) override;
  std::function<void(QObject *sender)> &ColorChangedEvent() override { return OnColorChanged; }

 protected:
  // Called just before the caption is drawn; descendants move the rectangle or change
  // the text format (DT_* flags).
  virtual void AdjustTextRect(QRect &rect, unsigned &format);
  void paintEvent(QPaintEvent *event) override;

 private:
  TSides bevelSides_ = kAllSides;
  TColor borderColor_ = clBtnFace;
  TSides borderSides_ = 0;
  TColor colorEnd_ = clWhite;
  TFillType fillType_ = ftDefault;
  TColor frameColor_ = clBlack;
  TColor color_ = clBtnFace;
  QString caption_;
  TAlignment alignment_ = taCenter;
};

class TLabelWithImage : public QWidget {
  Q_OBJECT
 public:
  explicit TLabelWithImage(QWidget *parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString &value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int ImageMargin() const { return imageMargin_; }
  // Negative values are ignored.
  void SetImageMargin(int value);
  TSides BorderSides() const { return borderSides_; }
  void SetBorderSides(TSides value);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  // Not owned; a list that is destroyed leaves the label without a picture.
  TImageList *ImageList() const;
  void SetImageList(TImageList *value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);

  // The size the caption and picture need; applied when AutoSize is on.
  void AdjustBounds();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  bool HasPicture() const;
  int DoDrawText(QPainter &painter, QRect &rect, unsigned flags) const;
  void Changed();

  QString caption_;
  int margin_ = 0;
  int imageMargin_ = 2;
  TSides borderSides_ = 0;
  TColor borderColor_ = clBlack;
  int imageIndex_ = -1;
  QPointer<TImageList> imageList_;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  TColor color_ = clBtnFace;
  TTextLayout layout_ = tlTop;
  TAlignment alignment_ = taLeftJustify;
  TAlign align_ = alNone;
  int resizing_ = 0;  // only the outermost resize adjusts the bounds
};

// A splitter whose handles show a row of ten embossed grip dots while enabled.
class TWTSplitter : public QSplitter {
  Q_OBJECT
 public:
  explicit TWTSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

 protected:
  QSplitterHandle *createHandle() override;
};

// Paints the grip centred on rect: dots run down for a vertical bar, else to the right.
void PaintSplitterGrip(QPainter &painter, const QRect &rect, bool verticalBar);
