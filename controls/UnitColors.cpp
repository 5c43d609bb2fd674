/*
 * Turns stored colour values into ones that can be painted, and back. A value with the system flag
 * carries an index in its low byte; the index is looked up in the application palette first and in
 * a fixed table second. ColorToQColor goes through ColorToRGB, which in turn uses QColorToColor to
 * bring palette colours back to a TColor.
 */
#include "controls/UnitColors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace {

// The classic desktop scheme; used where no palette role fits and before a GUI
// application exists.
constexpr std::array<TColor, 31> kClassicSystemColors = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

// False means that the caller should use the fixed table: either no GUI application exists yet or
// no palette role fits the index. out is then left untouched.
bool PaletteColor(int index, QColor &out) {
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) return false;
  const QPalette pal = QGuiApplication::palette();
  switch (index) {
    case 4:
    case 15:
    case 30:
      out = pal.color(QPalette::Button);
      return true;
    case 5:
      out = pal.color(QPalette::Base);
      return true;
    case 7:
    case 18:
      out = pal.color(QPalette::ButtonText);
      return true;
    case 8:
      out = pal.color(QPalette::Text);
      return true;
    case 13:
    case 29:
      out = pal.color(QPalette::Highlight);
      return true;
    case 14:
      out = pal.color(QPalette::HighlightedText);
      return true;
    case 16:
      out = pal.color(QPalette::Mid);
      return true;
    case 17:
      out = pal.color(QPalette::Disabled, QPalette::Text);
      return true;
    case 20:
      out = pal.color(QPalette::Light);
      return true;
    case 21:
      out = pal.color(QPalette::Shadow);
      return true;
    case 22:
      out = pal.color(QPalette::Midlight);
      return true;
    case 23:
      out = pal.color(QPalette::ToolTipText);
      return true;
    case 24:
      out = pal.color(QPalette::ToolTipBase);
      return true;
    case 26:
      out = pal.color(QPalette::Link);
      return true;
    default:
      return false;
  }
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if ((color & kSystemColorFlag) == 0) return color;
  const int index = static_cast<int>(color & 0xFF);
  QColor c;
  if (PaletteColor(index, c)) return QColorToColor(c);
  // The table covers 0 to 30; a larger index gives black.
  if (index < static_cast<int>(kClassicSystemColors.size())) return kClassicSystemColors[index];
  return clBlack;
}

QColor ColorToQColor(TColor color) {
  // Tested first because the conversion below yields an opaque colour.
  if (color == clNone) return QColor(0, 0, 0, 0);
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Alpha is dropped, so a transparent colour does not survive the round trip.
TColor QColorToColor(const QColor &color) {
  return RGBToColor(color.red(), color.green(), color.blue());
}
