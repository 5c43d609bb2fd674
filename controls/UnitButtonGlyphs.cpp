/*
 * Lets buttons work with or without an image list: without one, sizes and counts are zero, while
 * an index past the end still gets the full image size but draws nothing.
 */
#include "controls/UnitButtonGlyphs.h"

#include "controls/UnitImageList.h"

QPoint GlyphSizeOf(const TImageList *Images, int Index) {
  if (!Images || Index < 0) return QPoint(0, 0);
  return QPoint(Images->Width(), Images->Height());
}

void DrawGlyph(QPainter &Canvas, const TImageList *Images, int Index, QPoint Pos,
               bool Enabled) {
  if (!Images || Index < 0 || Index >= Images->Count()) return;
  Images->Draw(Canvas, Pos.x(), Pos.y(), Index, Enabled);
}

int GlyphCount(const TImageList *Images) { return Images ? Images->Count() : 0; }
