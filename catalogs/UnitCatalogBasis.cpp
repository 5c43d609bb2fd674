/*
 * Keeps two looks for a basis: the one read from tags in its content and the one shown. SetContent
 * refreshes the first and copies it to the second only while the user has overridden nothing. The
 * user's look travels as comma-separated text, which SetUserStyleText parses and GetUserStyleText
 * builds.
 */
#include "catalogs/UnitCatalogBasis.h"

#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitTagText.h"
#include "core/UnitColorNotation.h"

#include <QStringList>

namespace {

TColor ColorOr(const QString &text, TColor fallback) {
  TColor color;
  // Both a missing tag and a text that is no colour give the fallback.
  return !text.isEmpty() && StringToColor(text, color) ? color : fallback;
}

constexpr int kStyleBitCount = 4;  // bold, italic, underline, strike-out

}  // namespace

void TBasisElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  contentBackground_ = ColorOr(GetTagValue(QStringLiteral("bgcolor"), text), clWindow);
  contentFontColor_ = ColorOr(GetTagValue(QStringLiteral("fontcolor"), text), 0);
  contentFontStyle_ = 0;
  // Only the presence of a value counts for the four style tags, not what it says.
  if (!GetTagValue(QStringLiteral("fsBold"), text).isEmpty())
    contentFontStyle_ |= TStyleRecord::kBold;
  if (!GetTagValue(QStringLiteral("fsItalic"), text).isEmpty())
    contentFontStyle_ |= TStyleRecord::kItalic;
  if (!GetTagValue(QStringLiteral("fsUnderline"), text).isEmpty())
    contentFontStyle_ |= TStyleRecord::kUnderline;
  if (!GetTagValue(QStringLiteral("fsStrikeOut"), text).isEmpty())
    contentFontStyle_ |= TStyleRecord::kStrikeOut;
  // A single override holds back all three shown values, not just the overridden one.
  if (!HasUserStyle()) UseContentValues();
}

// Leaves the override flags alone, so callers make sure that none is set.
void TBasisElement::UseContentValues() {
  background_ = contentBackground_;
  fontColor_ = contentFontColor_;
  fontStyle_ = contentFontStyle_;
}

void TBasisElement::ResetUserStyle() {
  backgroundOverridden_ = fontColorOverridden_ = fontStyleOverridden_ = false;
  UseContentValues();
}

void TBasisElement::SetUserStyleText(const QString &text) {
  // The reset puts the content's style in place first, and the digits below add bits to it: "0,2"
  // adds 1 and 4. Items that cannot be read are skipped and the rest still apply.
  ResetUserStyle();
  for (const QString &item : text.split(QLatin1Char(','))) {
    if (item.size() == 1 && item[0] >= QLatin1Char('0') && item[0] <= QLatin1Char('7')) {
      fontStyle_ |= std::uint8_t(1u << (item[0].unicode() - '0'));
      continue;
    }
    // A colour item needs at least one character before its closing letter.
    if (item.size() < 2) continue;
    TColor color;
    if (!StringToColor(item.left(item.size() - 1), color)) continue;
    if (item.endsWith(QLatin1Char('f'))) {
      SetUserFontColor(color);
    } else if (item.endsWith(QLatin1Char('b'))) {
      SetUserBackground(color);
    }
  }
}

void TBasisElement::GetUserStyleText(QString &text) const {
  QStringList items;
  // Each set bit is written as its number, so style 5 gives the items 0 and 2.
  for (int bit = 0; bit < kStyleBitCount; ++bit)
    if (fontStyle_ & (1u << bit)) items << QString::number(bit);
  items << ColorToString(fontColor_) + QLatin1Char('f');
  if (backgroundOverridden_) items << ColorToString(background_) + QLatin1Char('b');
  text = items.join(QLatin1Char(','));
}

void TBasisElement::SetUserBackground(TColor color) {
  background_ = color;
  backgroundOverridden_ = true;
}

void TBasisElement::SetUserFontColor(TColor color) {
  fontColor_ = color;
  fontColorOverridden_ = true;
}

void TBasisElement::SetUserFontStyle(std::uint8_t style) {
  // Setting the style already shown does not count as an override, unlike in the two colour
  // setters.
  if (style == fontStyle_) return;
  fontStyle_ = style;
  fontStyleOverridden_ = true;
}

bool TBasisElement::HasUserStyle() const {
  return backgroundOverridden_ || fontColorOverridden_ || fontStyleOverridden_;
}

namespace {

// Built during static initialisation; it pairs the catalog id with the function that creates
// TBasisElement objects.
const TCatalogKindRegistration kBasisKind({cidTarskBasises},
                                          {.ElementClass = &CreateElementOf<TBasisElement>,
                                           .MadeByDefault = true});

}  // namespace
