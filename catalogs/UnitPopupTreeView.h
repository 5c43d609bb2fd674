// TPopupTreeView: the drop-down pick list that the element-picker views of one container
// share. It shows the rows of its row list (which the view fills) as a tree, in a
// topmost tool window that never takes the keyboard focus, so the view keeps typing
// while the list follows the mouse (hot tracking) and the keys the view passes on.
#pragma once

#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitSimple.h"

#include <QPointer>

#include <cstdint>
#include <functional>

class TBaseCatContainer;
class TBaseCatView;
class TWTSpeedButton;

class TPopupTreeView : public TExVSTree {
 public:
  explicit TPopupTreeView(TBaseCatContainer *container);
  ~TPopupTreeView() override;

  TBaseCatContainer *Container() const { return container_; }
  TBaseCatView *View() const;
  void SetView(TBaseCatView *view);
  TWTSpeedButton *DropButton() const;
  void SetDropButton(TWTSpeedButton *button);
  TTreeRowObjects &RowObjects() { return rows_; }
  bool AutoSortOn() const { return autoSortOn_; }
  void SetAutoSort(bool on) { autoSortOn_ = on; }

  // Drops the nodes and the row objects.
  void Clear();
  // Mirrors the row list into the tree, sibling rows sorted when automatic sorting is on.
  void ShowRows();
  void UpdateHeight();
  void RefreshRows(TBaseCatContainer *container, const TBaseElement *element,
                   std::int32_t catalogID);
  TTreeElementObject *FocusedRow() const;
  TTreeElementObject *RowAt(const QPoint &viewportPos) const;
  // The width the rows need, with the frame.
  int NeededWidth() const;

  std::function<void(bool accept)> OnClose;
  // Check boxes on rows while a checks keeper is bound: whether a row has one and its
  // state, and a click on one.
  std::function<bool(const TTreeElementObject *row, Qt::CheckState &state)> OnGetCheckState;
  std::function<void(TTreeElementObject *row)> OnCheckClicked;
  int DropDownCount = 20;
  bool MouseDownInside = false;
  TTreeElementObject *RecentRow = nullptr;  // the recent group's row, or none

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  bool RowEnabled(const QModelIndex &index) const;
  void RowsExpandedOrCollapsed();

  TBaseCatContainer *container_;
  QPointer<TBaseCatView> view_;
  QPointer<TWTSpeedButton> dropButton_;
  TTreeRowObjects rows_;
  bool autoSortOn_ = false;
};
