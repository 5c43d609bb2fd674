// What the system's buttons share when they drop a menu: where it opens, tidy
// separators, and the font a menu is measured with.
#pragma once

#include <QPoint>

class QFont;
class QMenu;
class QWidget;

// The side of the anchor a popup menu lines up with, read from the menu's "Alignment"
// property (0 left, the default; 1 right; 2 centre).
enum TPopupAlignment { paLeft, paRight, paCenter };
TPopupAlignment PopupAlignment(const QMenu *Menu);

// The screen point under Button at which its menu opens: the bottom-left corner, moved
// to the right end for a right-aligned menu and to the middle for a centred one. A menu
// that is not left-aligned is moved when it shows, once its items and width are known, so
// that its right edge (or its middle) stands at that point.
QPoint MenuAnchorPoint(const QWidget *Button, QMenu *Menu);

// Leading and repeated separators vanish, and so does a separator with nothing visible
// behind it; a separator between visible items is shown again.
void TidyMenuSeparators(QMenu *Items);

// The height an upward drop-down menu needs: 6 plus every visible item's height. Only an
// owner-drawn menu (a TExPopupMenu) measures its items ahead of showing them; for any
// other menu the answer is false and the menu opens below.
bool MeasureDropDownMenu(QMenu *Menu, int &Height);

// The desktop's menu font.
void GetMenuFont(QFont &Font);
