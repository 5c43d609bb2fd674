/*
 * Turns a TColor into text and back through one constant table of names, scanned from the top in
 * both directions. A value without a name is written as a dollar sign and hexadecimal digits, a
 * form the reader also accepts, so whatever ColorToString writes, StringToColor reads back to the
 * same value. Neither function keeps state between calls.
 */
#include "core/UnitColorNotation.h"

#include <array>
#include <cstdint>

namespace {

struct TColorName {
  TColor value;
  const char *name;
};

// The names the settings files have always used for colours.
constexpr std::array<TColorName, 52> kColorNames = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
}};

}  // namespace

QString ColorToString(TColor color) {
  for (const TColorName &entry : kColorNames) {
    if (entry.value == color) return QString::fromLatin1(entry.name);
  }
  // Padded with zeros to eight digits, so 0xABCDEF, which has no name, becomes "$00ABCDEF".
  return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// Names are tried before numbers and match in any letter case. The colour is assigned only on
// success, so a caller's default survives a refused text.
bool StringToColor(const QString &text, TColor &color) {
  const QString t = text.trimmed();
  for (const TColorName &entry : kColorNames) {
    if (t.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
      color = entry.value;
      return true;
    }
  }
  bool ok = false;
  qlonglong value = 0;
  // A lone "$" leaves nothing to parse, so ok stays false and the text is refused.
  if (t.startsWith(u'$')) {
    value = t.mid(1).toLongLong(&ok, 16);
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    value = t.mid(2).toLongLong(&ok, 16);
  } else {
    value = t.toLongLong(&ok, 10);
  }
  // The range spans signed and unsigned 32-bit readings: "-2147483633" converts to 0x8000000F,
  // which is clBtnFace, while "4294967296" is refused instead of wrapping to 0.
  if (!ok || value < INT32_MIN || value > UINT32_MAX) return false;
  color = static_cast<TColor>(value);
  return true;
}
