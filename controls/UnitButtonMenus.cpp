#include "controls/UnitButtonMenus.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QWidget>

#include "controls/UnitExPopupMenu.h"

TPopupAlignment PopupAlignment(const QMenu *Menu) {
  if (!Menu) return paLeft;
  const int value = Menu->property("Alignment").toInt();
  return value == paRight || value == paCenter ? TPopupAlignment(value) : paLeft;
}

QPoint MenuAnchorPoint(const QWidget *Button, const QMenu *Menu) {
  QPoint p(0, Button->height());
  switch (PopupAlignment(Menu)) {
    case paRight:
      p.setX(Button->width());
      break;
    case paCenter:
      p.setX(Button->width() / 2);
      break;
    case paLeft:
      break;
  }
  return Button->mapToGlobal(p);
}

void TidyMenuSeparators(QMenu *Items) {
  if (!Items) return;
  int visibleSince = 0;
  QAction *lastSeparator = nullptr;
  for (QAction *item : Items->actions()) {
    if (item->isSeparator()) {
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
  Height = 6;
  for (const QAction *item : Menu->actions())
    if (item->isVisible()) Height += owned->MeasureItem(item).height();
  return true;
}

void GetMenuFont(QFont &Font) { Font = QApplication::font("QMenu"); }
