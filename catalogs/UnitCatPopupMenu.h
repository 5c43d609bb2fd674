// TDefCatPopupMenu and TActMenuItem: the ready-made context menu of catalog trees. One
// menu serves every tree of a window: at each popup it works out the element-picker view
// of the control it opened for, offers that view's search and collapse commands, and
// binds its action items by name to the named actions registered at that moment.
#pragma once

#include "controls/UnitExPopupMenu.h"

#include <QPointer>
#include <QString>

class QMenu;
class QWidget;
class TBaseCatView;
class TExVSTree;

// A menu item that runs the named action of its name, looked up at every popup.
class TActMenuItem : public TExMenuItem {
 public:
  explicit TActMenuItem(const QString &actionName = QString(), QObject *parent = nullptr);

  QString ActionName;
};

// Which of the menu's own commands a view offers, decided without the menu.
struct TCatMenuCommands {
  bool Search = false;    // the view's search button and its client panel are shown
  bool Collapse = false;  // the view's tree shows expand buttons
};
TCatMenuCommands CatMenuCommandsFor(const TBaseCatView *view);
// The tree of a catalog-tree view (its inner tree named "VirtualTree"), or none for
// views of other kinds.
TExVSTree *CatViewTree(const TBaseCatView *view);

class TDefCatPopupMenu : public TExPopupMenu {
 public:
  explicit TDefCatPopupMenu(QWidget *parent = nullptr);

  void BuildItems();
  // The view of the control the menu popped up for: its nearest ancestor, itself
  // included, that is an element-picker view.
  TBaseCatView *GetView() const;
  // With an empty image name the item shows no image.
  void SetItemState(const QString &itemName, bool visible, int imageFrame,
                    const QString &imageName, bool enabled);
  virtual void DoPopup(QObject *sender);
  void ItemClick(QAction *item);

 private:
  QPointer<TBaseCatView> popupView_;  // the view of the last popup
};

// Gives the control a context menu that opens on a right click (or the menu key) and
// knows the control it opened for; its shortcuts work while the control has the focus.
void AttachPopupMenu(QWidget *control, QMenu *menu);
// Opens the menu at a screen position for the control.
void PopupMenuFor(QWidget *control, QMenu *menu, const QPoint &globalPos);
