// TDefaultEditPopupMenu, the context menu of the terminal's edit fields: undo, copy,
// paste, cut, delete and select all, each offered only when it can act on the edit the
// menu opened for. AssignEditPopupMenu hands it to every edit field below a widget.
#pragma once

#include <QPointer>

#include "controls/UnitExPopupMenu.h"

class TDefaultEditPopupMenu : public TExPopupMenu {
  Q_OBJECT
 public:
  explicit TDefaultEditPopupMenu(QWidget *Owner = nullptr);

  // Enables the items for the sender: a menu item enables them all; the menu itself
  // looks at its pop-up component.
  void DoPopup(QObject *Sender);
  // Runs the item on the focused edit field.
  void ItemClick(QAction *Item);
  // Opens the menu for an edit field.
  void PopupFor(QWidget *Component, const QPoint &GlobalPos);

  QWidget *PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(QWidget *Value) { popupComponent_ = Value; }

  QAction *NUndo = nullptr;
  QAction *NCopy = nullptr;
  QAction *NPaste = nullptr;
  QAction *NCut = nullptr;
  QAction *NDelete = nullptr;
  QAction *NSelAll = nullptr;

 private:
  QPointer<QWidget> popupComponent_;
};

// Every edit field among Component and the widgets below it gets the menu.
void AssignEditPopupMenu(TDefaultEditPopupMenu *Menu, QWidget *Component);
