// How the buttons reach the glyphs of an image list: size, count and drawing, in one
// place, so that the buttons share one reading of "no list" and "index out of range".
#pragma once

#include <QPoint>

class QPainter;
class TImageList;

// (width, height) of the list's images when there is a list and Index >= 0, else (0, 0).
QPoint GlyphSizeOf(const TImageList *Images, int Index);
// Draws image Index at Pos when the list holds it; a disabled image is greyed.
void DrawGlyph(QPainter &Canvas, const TImageList *Images, int Index, QPoint Pos,
               bool Enabled);
int GlyphCount(const TImageList *Images);
