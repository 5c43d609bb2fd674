/*
 * Opens menus against a button and readies them for it. For a menu that is not left-aligned,
 * MenuAnchorPoint leaves the anchor's x in a property of the menu, and a filter it installs reads
 * that property back when the menu shows. The other routines tidy separators and measure a menu
 * ahead of showing it.
 */
#include "controls/UnitButtonMenus.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include "controls/UnitExPopupMenu.h"

#include <algorithm>

TPopupAlignment PopupAlignment(const QMenu *Menu) {
  if (!Menu) return paLeft;
  const int value = Menu->property("Alignment").toInt();
  // A missing property reads as 0, and an unknown number falls back to paLeft.
  return value == paRight || value == paCenter ? TPopupAlignment(value) : paLeft;
}

namespace {

const char kAnchorX[] = "AnchorX";
const char kAligned[] = "AnchorAligned";  // the menu has its aligner

// Lines a shown menu up with the anchor its button gave: the menu's width is only known
// once its items were filled in, just before it shows.
class TMenuAligner : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu || event->type() != QEvent::Show) return false;
    const QVariant anchor = menu->property(kAnchorX);
    if (!anchor.isValid()) return false;
    // Used up at once, so a later showing that did not go through MenuAnchorPoint is not moved.
    menu->setProperty(kAnchorX, QVariant());
    const TPopupAlignment alignment = PopupAlignment(menu);
    if (alignment == paLeft) return false;
    int x = anchor.toInt() - (alignment == paRight ? menu->width() : menu->width() / 2);
    // Kept on the screen the menu opened on, as the menu itself keeps it.
    if (const QScreen *screen = menu->screen()) {
      const QRect area = screen->availableGeometry();
      // With the anchor at 500, a right-aligned menu 120 wide goes to x 380. The inner max keeps
      // the bounds in order, as std::clamp requires, for a menu wider than the screen.
      x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - menu->width()));
    }
    menu->move(x, menu->y());
    return false;
  }
};

}  // namespace

QPoint MenuAnchorPoint(const QWidget *Button, QMenu *Menu) {
  QPoint p(0, Button->height());
  const TPopupAlignment alignment = PopupAlignment(Menu);
  switch (alignment) {
    case paRight:
      p.setX(Button->width());
      break;
    case paCenter:
      p.setX(Button->width() / 2);
      break;
    case paLeft:
      break;
  }
  const QPoint at = Button->mapToGlobal(p);
  if (Menu && alignment != paLeft) {
    // One filter per menu, however often it opens; the menu owns it.
    if (!Menu->property(kAligned).toBool()) {
      Menu->installEventFilter(new TMenuAligner(Menu));
      Menu->setProperty(kAligned, true);
    }
    Menu->setProperty(kAnchorX, at.x());
  }
  return at;
}

void TidyMenuSeparators(QMenu *Items) {
  if (!Items) return;
  int visibleSince = 0;
  QAction *lastSeparator = nullptr;
  for (QAction *item : Items->actions()) {
    if (item->isSeparator()) {
      // In separator, A, separator, separator, B only the second separator stays: visibleSince is
      // 0 at the other two.
      item->setVisible(visibleSince > 0);
      if (item->isVisible()) visibleSince = 0;
      lastSeparator = item;
    } else if (item->isVisible()) {
      ++visibleSince;
    }
  }
  if (lastSeparator && lastSeparator->isVisible() && visibleSince == 0)
    lastSeparator->setVisible(false);
}

bool MeasureDropDownMenu(QMenu *Menu, int &Height) {
  const auto *owned = qobject_cast<const TExPopupMenu *>(Menu);
  if (!owned) return false;
  // Height is written only for an owner-drawn menu; three visible items 22 high give 72.
  Height = 6;
  for (const QAction *item : Menu->actions())
    if (item->isVisible()) Height += owned->MeasureItem(item).height();
  return true;
}

void GetMenuFont(QFont &Font) { Font = QApplication::font("QMenu"); }
