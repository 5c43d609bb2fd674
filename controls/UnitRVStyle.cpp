// Style sheet of rich views.
#include "controls/UnitRVStyle.h"

#include <QColor>
#include <QHash>
#include <QTextFormat>

namespace {

std::size_t FontInfoHash(const TFontInfo &info) {
  // Covers the same six fields as TFontInfo::IsEqual. A field added to one belongs in the other,
  // or equal styles could hash apart and not be found.
  return qHashMulti(0, info.FontName, info.Size, info.Style, info.Color, info.BackColor, info.Jump);
}

}  // namespace

bool TFontInfo::IsEqual(const TFontInfo &other) const {
  return FontName == other.FontName && Size == other.Size && Style == other.Style &&
         Color == other.Color && BackColor == other.BackColor && Jump == other.Jump;
}

bool TParaInfo::IsEqual(const TParaInfo &other) const {
  return FirstIndent == other.FirstIndent && LeftIndent == other.LeftIndent &&
         RightIndent == other.RightIndent && BackgroundColor == other.BackgroundColor &&
         BorderLeftOffset == other.BorderLeftOffset &&
         BorderRightOffset == other.BorderRightOffset && Alignment == other.Alignment;
}

TRVStyle::TRVStyle() {
  // Style 0 of both kinds exists from the start, because lookups with a number out of range fall
  // back to it.
  AddTextStyle(TFontInfo());
  paraStyles_.push_back(TParaInfo());
}

const TFontInfo &TRVStyle::TextStyle(int styleNo) const {
  if (styleNo < 0 || styleNo >= TextStyleCount()) styleNo = 0;
  return textStyles_[static_cast<std::size_t>(styleNo)];
}

void TRVStyle::SetTextStyle(int styleNo, const TFontInfo &info) {
  // Unlike the reading methods, a number out of range is ignored here and does not overwrite style
  // 0.
  if (styleNo < 0 || styleNo >= TextStyleCount()) return;
  textStyles_[static_cast<std::size_t>(styleNo)] = info;
  charFormatValid_[static_cast<std::size_t>(styleNo)] = false;
  Reindex();
  // Flows compare this count and drop the link and picture formats they made from the old style.
  ++changeCount_;
}

int TRVStyle::AddTextStyle(const TFontInfo &info) {
  const int styleNo = TextStyleCount();
  textStyles_.push_back(info);
  // The three lists are indexed by the same style number and must grow together. The format itself
  // is built at the first CharFormat call.
  charFormats_.emplace_back();
  charFormatValid_.push_back(false);
  textIndex_.emplace(FontInfoHash(info), styleNo);
  return styleNo;
}

int TRVStyle::FindTextStyle(const TFontInfo &info) const {
  int found = -1;
  auto [first, last] = textIndex_.equal_range(FontInfoHash(info));
  for (auto it = first; it != last; ++it) {
    if (textStyles_[static_cast<std::size_t>(it->second)].IsEqual(info) &&
        (found < 0 || it->second < found)) {
      found = it->second;
    }
  }
  return found;
}

void TRVStyle::Reindex() {
  // Rebuilt whole, since the entry of a changed style is filed under the hash of its old content.
  textIndex_.clear();
  for (int i = 0; i < TextStyleCount(); ++i) {
    textIndex_.emplace(FontInfoHash(textStyles_[static_cast<std::size_t>(i)]), i);
  }
}

const TParaInfo &TRVStyle::ParaStyle(int paraNo) const {
  if (paraNo < 0 || paraNo >= ParaStyleCount()) paraNo = 0;
  return paraStyles_[static_cast<std::size_t>(paraNo)];
}

int TRVStyle::AddParaStyle(const TParaInfo &info) {
  paraStyles_.push_back(info);
  ++changeCount_;
  return ParaStyleCount() - 1;
}

int TRVStyle::FindParaStyle(const TParaInfo &info) const {
  for (int i = 0; i < ParaStyleCount(); ++i) {
    if (paraStyles_[static_cast<std::size_t>(i)].IsEqual(info)) return i;
  }
  return -1;
}

const QTextCharFormat &TRVStyle::CharFormat(int styleNo) const {
  if (styleNo < 0 || styleNo >= TextStyleCount()) styleNo = 0;
  const auto i = static_cast<std::size_t>(styleNo);
  if (!charFormatValid_[i]) {
    charFormats_[i] = FontInfoToCharFormat(textStyles_[i]);
    // The number is stored after the fallback, so a request for an unknown style is marked as
    // style 0.
    charFormats_[i].setProperty(kRVStyleNoProperty, styleNo);
    charFormatValid_[i] = true;
  }
  return charFormats_[i];
}

QTextBlockFormat TRVStyle::BlockFormat(int paraNo) const {
  if (paraNo < 0 || paraNo >= ParaStyleCount()) paraNo = 0;
  const TParaInfo &info = paraStyles_[static_cast<std::size_t>(paraNo)];
  QTextBlockFormat format;
  // TCustomRVData reads this property back to learn the last paragraph's style and whether a block
  // has been taken.
  format.setProperty(kRVParaNoProperty, paraNo);
  format.setTextIndent(info.FirstIndent);
  format.setLeftMargin(info.LeftIndent);
  format.setRightMargin(info.RightIndent);
  if (info.BackgroundColor != clNone) {
    format.setBackground(ColorToQColor(info.BackgroundColor));
  }
  switch (info.Alignment) {
    case rvaLeft:
      // Without AlignAbsolute, left and right would swap in right-to-left paragraphs.
      format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
      break;
    case rvaRight:
      format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
      break;
    case rvaCenter:
      format.setAlignment(Qt::AlignHCenter);
      break;
  }
  return format;
}

QTextCharFormat FontInfoToCharFormat(const TFontInfo &info) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{info.FontName});
  // A point size has to be positive, so a Size of 0 or -12 gives 10 points.
  format.setFontPointSize(info.Size > 0 ? info.Size : 10);
  format.setFontWeight((info.Style & fsBold) ? QFont::Bold : QFont::Normal);
  format.setFontItalic((info.Style & fsItalic) != 0);
  format.setFontUnderline((info.Style & fsUnderline) != 0);
  format.setFontStrikeOut((info.Style & fsStrikeOut) != 0);
  format.setForeground(ColorToQColor(info.Color));
  // The window colour is the view's own ground: painting it would hide a selection.
  if (info.BackColor != clNone && info.BackColor != clWindow) {
    format.setBackground(ColorToQColor(info.BackColor));
  }
  return format;
}
