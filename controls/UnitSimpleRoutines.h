// Colour blending and gradient painting shared by buttons, panels, tab controls and
// coloured lists, and the small control helpers of the tree unit: text width, the
// hint of a control chain, one mouse-move handler for a whole control tree.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/UnitColors.h"

class QFont;
class QMouseEvent;
class QPainter;
class QRect;
class QString;
class QWidget;

// Mixes Color1 towards Color2 by Percent (0 gives Color1, 100 or more Color2, both
// exactly as given). The per-channel step is held as a double, so 50 percent from
// black to white gives $7F7F7F and from white to black $808080.
TColor BlendColors(TColor color1, TColor color2, int percent);

// round((b - a) * step / count + a), halves to even.
int InterpolateChannel(std::uint8_t a, std::uint8_t b, int step, int count);

// Direction 0: Height one-pixel rows, top to bottom; 1: Width columns, left to right;
// line i of N has InterpolateChannel(start, end, i, N - 1), a single line StartColor.
// Other directions draw nothing.
void DrawGradient(QPainter &canvas, int x, int y, int width, int height, TColor startColor,
                  TColor endColor, int direction);
void DrawGradientRect(QPainter &canvas, const QRect &rect, TColor startColor, TColor endColor,
                      int direction);

// Width of the text as one line in the font.
int GetTextWidth(const QFont &font, const QString &text);

// Walks up from control; the first control whose "ParentShowHint" property is false
// decides: its tool tip when its "ShowHint" property (default: it has a tool tip) is
// true, otherwise the default stays.
void GetControlHint(const QWidget *control, const QString &defaultHint, QString &result);

using TMouseMoveHandler = std::function<void(QWidget *sender, QMouseEvent *event)>;

// Depth first, children before their parent: every widget of the tree that has no
// mouse-move handler yet gets this one (mouse tracking is switched on for it).
void SetMouseMoveRecursive(QWidget *control, const TMouseMoveHandler &handler);
// The handler SetMouseMoveRecursive gave the widget, or an empty one.
TMouseMoveHandler GetMouseMoveHandler(const QWidget *control);
