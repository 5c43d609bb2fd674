// TCatTree: the element picker that shows its elements as a tree under the edit. The
// rows are laid out by the container into the view's row list and mirrored into the
// tree; a rebuild keeps what was expanded, the focused row and the scroll position,
// and a group element shown under several owners keeps the owner it was chosen under.
// The tree takes its context menu from the owner of the view.
#pragma once

#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitVirtualNodes.h"

#include <QPointer>

class QMenu;
class TExVSTree;
class TFSPanel;

class TCatTree : public TCatEdit {
 public:
  explicit TCatTree(QWidget *parent = nullptr);
  ~TCatTree() override;

  TExVSTree *Tree() const { return tree_; }
  QString TreeCaption() const;
  void SetTreeCaption(const QString &text);
  TTreeRowObjects &RowObjects() { return rows_; }
  TBaseElement *LastSelected() const { return lastSelected_; }
  TBaseElement *LastOwner() const { return lastOwner_; }
  // The tree's context menu, given by the view's owner; none: no menu.
  void SetTreePopupMenu(QMenu *menu);

  void ShowElements(TElementList &list) override;
  void DoSelect(QObject *sender, TBaseElement *element) override;
  void DoRefresh() override;
  void RepaintElement(TBaseCatContainer *container, TBaseElement *element,
                      std::int32_t catalogID) override;
  void SetImageList(TImageList *images) override;
  void ContainerChanged() override;
  void EditCloseUp(QObject *sender, bool accept) override;
  virtual void TreeGetImageIndex(const TTreeElementObject *row, int &index);
  virtual void InitTree();

  void ExpandAll();
  // For a row of a grouped element: the element of the nearest row above it that is not
  // a grouped element; none otherwise.
  TBaseElement *GetOwnerElement(const TTreeElementObject *row) const;
  // The row's element and, depth first, its descendants' of that catalog.
  void CollectCatalogElements(const TTreeElementObject *row, std::int32_t catalogID,
                              TElementList &list) const;
  bool FocusGroupUnder(TBaseElement *owner, TBaseElement *group);
  // The row's text where it does not fit, else empty.
  QString TreeGetHint(PVirtualNode node) const;

 protected:
  QRect ClientPanelGeometry() const override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void LayoutParts();
  void FocusRow(TTreeElementObject *row);
  void TreeFocusChanged(PVirtualNode node);
  void TreeCollapsed(const QModelIndex &index);

  TFSPanel *captionPanel_;
  QWidget *innerPanel_;
  TExVSTree *tree_;
  TTreeRowObjects rows_;
  QPointer<QMenu> popupMenu_;
  TBaseElement *lastSelected_ = nullptr;
  TBaseElement *lastOwner_ = nullptr;
};
