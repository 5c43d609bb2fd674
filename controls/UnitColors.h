// Colours for painting: system colours resolved to the desktop's current colours and
// TColor values turned into QColor and back. Everything that paints converts through
// here, so stored colours and settings keep their meaning.
#pragma once

#include "core/UnitColorNotation.h"

class QColor;

// The frame colour of the system's flat edits, combo boxes and panels.
inline constexpr TColor kFlatFrameColor = 0x8396A0;

// System colours become the desktop's current colour (the application palette, or
// the classic values before a GUI application exists); other values are returned as
// they are.
TColor ColorToRGB(TColor color);

// For painting. clNone gives a fully transparent colour.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
