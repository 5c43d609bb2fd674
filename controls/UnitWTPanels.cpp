/*
 * Paints a bordered panel, a caption label with a picture, and splitter handles with a grip.
 * Setters ignore an unchanged value, store a new one and ask for a repaint; label setters that can
 * affect the size go through Changed, which also refits the label when automatic sizing is on. The
 * label measures its text twice, in AdjustBounds to choose its size and in paintEvent to place the
 * text, so both must reserve the same margins, side lines and picture width. Two standard colours
 * are replaced while themes are enabled; other colours pass through unchanged.
 */
#include "controls/UnitWTPanels.h"

#include <QEvent>
#include <QPainter>
#include <QSplitterHandle>

#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitThemeServices.h"
#include "core/base/Exception.h"

namespace {

bool ThemesActive() {
  return ThemeServices().ThemesEnabled();
}

unsigned AlignmentFormat(TAlignment alignment) {
  switch (alignment) {
    case taLeftJustify:
      return DT_LEFT;
    case taRightJustify:
      return DT_RIGHT;
    case taCenter:
      return DT_CENTER;
  }
  return DT_LEFT;
}

// One-pixel lines on the chosen sides of rect, as both the panel and the label draw them.
void DrawSideLines(QPainter &painter, const QRect &rect, TSides sides, TColor color) {
  const QColor c = ColorToQColor(color);
  const int w = rect.width();
  const int h = rect.height();
  if (sides & SideBit(sdLeft)) painter.fillRect(rect.left(), rect.top(), 1, h, c);
  if (sides & SideBit(sdTop)) painter.fillRect(rect.left(), rect.top(), w, 1, c);
  if (sides & SideBit(sdRight)) painter.fillRect(rect.left() + w - 1, rect.top(), 1, h, c);
  if (sides & SideBit(sdBottom)) painter.fillRect(rect.left(), rect.top() + h - 1, w, 1, c);
}

QRect ShrinkBySides(QRect rect, TSides sides) {
  return rect.adjusted(sides & SideBit(sdLeft) ? 1 : 0, sides & SideBit(sdTop) ? 1 : 0,
                       sides & SideBit(sdRight) ? -1 : 0, sides & SideBit(sdBottom) ? -1 : 0);
}

int HorizontalSides(TSides sides) {
  return ((sides & SideBit(sdLeft)) ? 1 : 0) + ((sides & SideBit(sdRight)) ? 1 : 0);
}

int VerticalSides(TSides sides) {
  return ((sides & SideBit(sdTop)) ? 1 : 0) + ((sides & SideBit(sdBottom)) ? 1 : 0);
}

class TGripHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void paintEvent(QPaintEvent *event) override {
    QSplitterHandle::paintEvent(event);
    if (!isEnabled()) return;
    QPainter painter(this);
    // A horizontal splitter puts its widgets side by side, so its handle is a vertical bar.
    PaintSplitterGrip(painter, rect(), orientation() == Qt::Horizontal);
  }
};

}  // namespace

TColor GetThemedFrameColor(TColor frameColor) {
  return ThemesActive() && frameColor == kStandardFrameBlue ? clBackground : frameColor;
}

// Only the standard caption fill is replaced. The blend starts from the themed frame colour, so
// fill and frame stay related even when the frame is a custom colour.
TColor GetThemedFillColor(TColor frameColor, TColor fillColor) {
  if (!ThemesActive() || fillColor != kStandardCaptionFill) return fillColor;
  return BlendColors(GetThemedFrameColor(frameColor), clWindow, 70);
}

TBrdPanel::TBrdPanel(QWidget *parent) : QWidget(parent) {}

void TBrdPanel::SetBevelSides(TSides value) {
  if (value == bevelSides_) return;
  bevelSides_ = value;
  update();
}

void TBrdPanel::SetBorderColor(TColor value) {
  if (value == borderColor_) return;
  borderColor_ = value;
  update();
}

void TBrdPanel::SetBorderSides(TSides value) {
  if (value == borderSides_) return;
  borderSides_ = value;
  // One pixel of contents margin for each side that has a line; left and top alone give margins 1,
  // 1, 0, 0.
  const auto on = [value](TSide side) { return (value & SideBit(side)) ? 1 : 0; };
  setContentsMargins(on(sdLeft), on(sdTop), on(sdRight), on(sdBottom));
  update();
}

void TBrdPanel::SetColorEnd(TColor value) {
  if (value == colorEnd_) return;
  colorEnd_ = value;
  update();
}

void TBrdPanel::SetFillType(TFillType value) {
  if (value == fillType_) return;
  fillType_ = value;
  update();
}

void TBrdPanel::SetFrameColor(TColor value) {
  if (value == frameColor_) return;
  frameColor_ = value;
  update();
}

void TBrdPanel::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  update();
  // Raised only after a real change, so a handler that sets the same colour again ends there
  // instead of looping.
  if (OnColorChanged) OnColorChanged(this);
}

void TBrdPanel::SetCaption(const QString &value) {
  if (value == caption_) return;
  caption_ = value;
  update();
}

void TBrdPanel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  update();
}

QString TBrdPanel::GetColorText() const {
  return ColorToString(color_);
}

// Text that cannot be parsed throws before anything is stored, so the old colour stays. Valid text
// goes through SetColor and raises the event just as a direct change does.
void TBrdPanel::SetColorText(const QString &text) {
  TColor color = 0;
  if (!StringToColor(text, color))
    throw Exception(QStringLiteral("'%1' is not a valid color value").arg(text));
  SetColor(color);
}

void TBrdPanel::AdjustTextRect(QRect &, unsigned &) {}

void TBrdPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  TColor frame = frameColor_;
  TColor fill = color_;
  TColor end = colorEnd_;
  if (ThemesActive()) {
    // The frame is converted first because both gradient ends are blended from the converted
    // value.
    frame = GetThemedFrameColor(frame);
    if (fill == kStandardCaptionFill) fill = BlendColors(frame, clWindow, 70);
    if (end == kStandardCaptionFill) end = BlendColors(frame, clWindow, 70);
  }
  QRect r = rect();
  DrawSideLines(painter, r, borderSides_, frame);
  r = ShrinkBySides(r, borderSides_);
  switch (fillType_) {
    case ftVGradient:
      DrawGradientRect(painter, r, fill, end, 1);
      break;
    case ftHGradient:
      DrawGradientRect(painter, r, fill, end, 0);
      break;
    case ftDefault:
      painter.fillRect(r, ColorToQColor(color_));
      break;
  }
  if (!caption_.isEmpty()) {
    // Two pixels of air on the left and right, taken off before AdjustTextRect so that descendants
    // receive the rectangle actually used for the text.
    r.adjust(2, 0, -2, 0);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    unsigned format = AlignmentFormat(alignment_) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    AdjustTextRect(r, format);
    DrawTextW(painter, caption_, r, format);
  }
  if (OnPaint) OnPaint(this);
}

TLabelWithImage::TLabelWithImage(QWidget *parent) : QWidget(parent) {}

// The repaint is requested even when the new bounds equal the old ones, because the content may
// differ at the same size.
void TLabelWithImage::Changed() {
  if (autoSize_) AdjustBounds();
  update();
}

void TLabelWithImage::SetCaption(const QString &value) {
  if (value == caption_) return;
  caption_ = value;
  Changed();
}

void TLabelWithImage::SetMargin(int value) {
  if (value == margin_) return;
  margin_ = value;
  Changed();
}

void TLabelWithImage::SetImageMargin(int value) {
  if (value < 0 || value == imageMargin_) return;
  imageMargin_ = value;
  Changed();
}

void TLabelWithImage::SetBorderSides(TSides value) {
  if (value == borderSides_) return;
  borderSides_ = value;
  Changed();
}

void TLabelWithImage::SetBorderColor(TColor value) {
  if (value == borderColor_) return;
  borderColor_ = value;
  Changed();
}

void TLabelWithImage::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  Changed();
}

TImageList *TLabelWithImage::ImageList() const {
  return imageList_;
}

void TLabelWithImage::SetImageList(TImageList *value) {
  if (value == imageList_) return;
  imageList_ = value;
  Changed();
}

void TLabelWithImage::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  autoSize_ = value;
  Changed();
}

void TLabelWithImage::SetWordWrap(bool value) {
  if (value == wordWrap_) return;
  wordWrap_ = value;
  Changed();
}

void TLabelWithImage::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  update();
}

void TLabelWithImage::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  update();
}

// Vertical placement plays no part in the measured size, so a repaint is enough. SetAlignment
// differs: it decides which edge AdjustBounds holds in place.
void TLabelWithImage::SetLayout(TTextLayout value) {
  if (value == layout_) return;
  layout_ = value;
  update();
}

void TLabelWithImage::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed();
}

void TLabelWithImage::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  Changed();
}

// The index is not compared with the number of images. One past the end still reserves the
// picture's width, and paintEvent then draws no image there.
bool TLabelWithImage::HasPicture() const {
  return imageIndex_ >= 0 && imageList_ != nullptr;
}

// With DT_CALCRECT in flags the call measures and rect receives the size; without it the text is
// painted. A label that does not wrap is cut to one line with an ellipsis.
int TLabelWithImage::DoDrawText(QPainter &painter, QRect &rect, unsigned flags) const {
  if (!wordWrap_) flags |= DT_END_ELLIPSIS | DT_SINGLELINE;
  // An empty caption still measures one line high.
  const QString text = (flags & DT_CALCRECT) && caption_.isEmpty() ? QStringLiteral(" ") : caption_;
  return DrawTextW(painter, text, rect, flags);
}

void TLabelWithImage::AdjustBounds() {
  if (!autoSize_) return;
  const int pictureWidth = HasPicture() ? imageList_->Width() + imageMargin_ : 0;
  // Everything around the text. A picture 16 wide with image margin 2, left and right lines and
  // margin 3 give 18 + 2 + 6 = 26, so a text 50 wide needs a label 76 wide.
  const int extraW = pictureWidth + HorizontalSides(borderSides_) + 2 * margin_;
  const int extraH = VerticalSides(borderSides_) + 2 * margin_;
  // The current width is the limit at which wrapped text breaks; it is held at zero or more when
  // the label is narrower than its extras.
  QRect r(0, 0, std::max(width() - extraW, 0), std::max(height() - extraH, 0));
  const QString text = caption_.isEmpty() ? QStringLiteral(" ") : caption_;
  const unsigned flags = DT_EXPANDTABS | DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE);
  MeasureTextW(font(), text, r, flags);
  int w = r.width();
  int h = r.height();
  if (HasPicture()) h = std::max(h, imageList_->Height());
  w += extraW;
  h += extraH;
  int x = this->x();
  TAlignment alignment = alignment_;
  // In a right-to-left layout left and right trade places, so the edge held in place is swapped as
  // well; centred text is not affected.
  if (layoutDirection() == Qt::RightToLeft && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  // Keeps the right edge still: a label at x = 100 that shrinks from 80 to 60 wide moves to x =
  // 120, and its right edge stays at 180.
  if (alignment == taRightJustify) x += width() - w;
  // A docked label changes only the dimension its dock side leaves free, and a client-aligned one
  // changes neither. Only undocked labels may also move.
  switch (align_) {
    case alNone:
    case alCustom:
      setGeometry(x, y(), w, h);
      break;
    case alTop:
    case alBottom:
      resize(width(), h);
      break;
    case alLeft:
    case alRight:
      resize(w, height());
      break;
    case alClient:
      break;
  }
}

void TLabelWithImage::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect client = rect();
  if (!transparent_) painter.fillRect(client, ColorToQColor(color_));
  QRect r = ShrinkBySides(client.adjusted(margin_, margin_, -margin_, -margin_), borderSides_);
  TColor border = borderColor_;
  if (ThemesActive() && border == kStandardFrameBlue) border = clBackground;
  DrawSideLines(painter, client, borderSides_, border);

  QRect imageRect;
  QRect textRect = r;
  if (HasPicture()) {
    imageRect = r;
    imageRect.setWidth(imageList_->Width() + imageMargin_);
    // The text starts after the picture and its gap: from left 0, a 16 pixel picture and margin 2
    // put it at x = 18.
    textRect.setLeft(imageRect.left() + imageRect.width());
  }
  painter.setFont(font());
  const unsigned flags =
      (wordWrap_ ? DT_WORDBREAK : 0u) | DT_EXPANDTABS | AlignmentFormat(alignment_);
  // Measured on a copy, because textRect must keep the full height for the placement below.
  QRect measured = textRect;
  DoDrawText(painter, measured, flags | DT_CALCRECT);

  TTextLayout layout = layout_;
  // A caption lower than the picture is centred beside it instead of sticking to the top. The
  // local layout is changed, so the picture follows the same rule.
  if (layout == tlTop && HasPicture() && measured.height() < imageList_->Height())
    layout = tlCenter;
  // Spare height, negative when the text is too tall. Centring 9 spare pixels moves the text down
  // 5, and -5 moves it up 2; bottom layout ignores a negative value so that the first line stays
  // visible.
  const int d = textRect.height() - measured.height();
  if (layout == tlCenter) textRect.translate(0, (d + 1) / 2);
  if (layout == tlBottom && d > 0) textRect.translate(0, d);

  if (HasPicture() && imageIndex_ < imageList_->Count()) {
    int y = imageRect.top();
    if (layout == tlCenter)
      y = (imageRect.top() + imageRect.top() + imageRect.height() - imageList_->Height() - 1) / 2;
    if (layout == tlBottom) y = imageRect.top() + imageRect.height() - imageList_->Height();
    imageList_->Draw(painter, imageRect.left(), y, imageIndex_, isEnabled());
  }
  painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ColorToQColor(clGrayText));
  DoDrawText(painter, textRect, flags);
}

void TLabelWithImage::resizeEvent(QResizeEvent *event) {
  ++resizing_;
  // Lowers the counter on every way out, exceptions included. AdjustBounds resizes the label and
  // can re-enter this method; the inner call then sees 2 and does not adjust again.
  struct Leave {
    int &count;
    ~Leave() { --count; }
  } leave{resizing_};
  QWidget::resizeEvent(event);
  if (autoSize_ && resizing_ == 1) AdjustBounds();
}

void TLabelWithImage::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange) Changed();
  QWidget::changeEvent(event);
}

TWTSplitter::TWTSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent) {}

QSplitterHandle *TWTSplitter::createHandle() {
  return new TGripHandle(orientation(), this);
}

// Ten dots at a step of 4 pixels cover 39 pixels, hence the start 20 before the centre. For a bar
// 100 high the first dot is at y = 30 and the last at y = 66.
void PaintSplitterGrip(QPainter &painter, const QRect &rect, bool verticalBar) {
  const int cx = rect.left() + rect.width() / 2;
  const int cy = rect.top() + rect.height() / 2;
  int x = verticalBar ? cx - 1 : cx - 20;
  int y = verticalBar ? cy - 20 : cy - 1;
  const QColor dark = ColorToQColor(cl3DDkShadow);
  const QColor light(Qt::white);
  const QColor centre = ColorToQColor(14215660);  // $D8E9EC
  for (int i = 0; i < 10; ++i) {
    painter.fillRect(x, y, 2, 2, dark);
    // The light square is shifted by one pixel, so it covers one corner of the dark one; that
    // shared pixel then gets the centre colour.
    painter.fillRect(x + 1, y + 1, 2, 2, light);
    painter.fillRect(x + 1, y + 1, 1, 1, centre);
    if (verticalBar) {
      y += 4;
    } else {
      x += 4;
    }
  }
}
