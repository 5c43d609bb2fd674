// TCatalogRowDelegate: how a row of a catalog tree looks: its element's "cat" style
// (background, frame, font), the text its container fits to the cell, a line below
// a separator row, a greyed disabled row, and a check box where the tree's owner asks.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class TBaseCatContainer;
class TExVSTree;
class TTreeElementObject;

class TCatalogRowDelegate : public QStyledItemDelegate {
 public:
  using TContainerOf = std::function<TBaseCatContainer *()>;
  // Whether the row has a check box, and its state.
  using TCheckStateOf = std::function<bool(const TTreeElementObject *row, Qt::CheckState &state)>;

  TCatalogRowDelegate(TExVSTree *tree, TContainerOf container);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  // The row's check box in viewport co-ordinates; empty without one.
  QRect CheckRect(const QModelIndex &index) const;

  TCheckStateOf CheckStateOf;

 private:
  void InitRowOption(QStyleOptionViewItem &look, const QModelIndex &index) const;

  TExVSTree *tree_;
  TContainerOf container_;
};
