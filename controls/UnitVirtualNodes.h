// TVirtualNodeModel, the node model under the system's trees and lists: every node
// keeps one pointer, the element of its row, and the owner supplies texts and pictures
// on demand, so that large catalogs cost one small node a row.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <vector>

struct TVirtualNode {
  TVirtualNode *Parent = nullptr;
  std::vector<std::unique_ptr<TVirtualNode>> Children;
  void *Data = nullptr;  // not owned
  int Index() const;
};
using PVirtualNode = TVirtualNode *;

// Column index of a tree without columns, and the answer for "no visible column".
inline constexpr int NoColumn = -1;
inline constexpr int InvalidColumn = -2;

enum TVSTTextType { ttNormal, ttStatic };

class TVirtualNodeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  using TextProvider = std::function<QString(PVirtualNode node, int column, TVSTTextType type)>;
  using ImageProvider = std::function<QVariant(PVirtualNode node, int column)>;
  // Roles beyond the text and the picture (colours, fonts, check states, the edit text).
  using DataProvider = std::function<QVariant(PVirtualNode node, int column, int role)>;
  using FlagsProvider =
      std::function<Qt::ItemFlags(PVirtualNode node, int column, Qt::ItemFlags flags)>;
  using DataSetter =
      std::function<bool(PVirtualNode node, int column, const QVariant &value, int role)>;
  using NodeLess = std::function<bool(PVirtualNode a, PVirtualNode b)>;

  explicit TVirtualNodeModel(QObject *parent = nullptr);
  ~TVirtualNodeModel() override;

  TextProvider OnText;
  ImageProvider OnImage;
  DataProvider OnData;
  FlagsProvider OnFlags;
  DataSetter OnSetData;

  PVirtualNode RootNode() const { return root_.get(); }
  PVirtualNode AddChild(PVirtualNode parent, void *data = nullptr);
  void DeleteNode(PVirtualNode node);
  void Clear();
  // Stable sort of a node's children (the root's for none), and of theirs when recursive;
  // views keep their selection and expanded rows.
  void SortChildren(PVirtualNode parent, const NodeLess &less, bool recursive);
  // The node's row shows again what the owner's handlers say now.
  void NodeChanged(PVirtualNode node);
  int RootNodeCount() const { return static_cast<int>(root_->Children.size()); }
  // Full traversal order: a node, then its children, then its next sibling.
  PVirtualNode GetFirst() const;
  PVirtualNode GetNext(PVirtualNode node) const;

  // Columns the owner declared; a tree without columns shows one, NoColumn.
  int DeclaredColumns() const { return columns_; }
  void SetDeclaredColumns(int count);
  void SetColumnTitle(int column, const QString &title);
  // The column the owner's handlers see for a model column.
  int OwnerColumn(int modelColumn) const { return columns_ == 0 ? NoColumn : modelColumn; }
  QString Text(PVirtualNode node, int ownerColumn, TVSTTextType type = ttNormal) const;

  QModelIndex IndexOf(PVirtualNode node, int column = 0) const;
  PVirtualNode NodeOf(const QModelIndex &index) const;

  QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void SortLevel(PVirtualNode parent, const NodeLess &less, bool recursive);

  std::unique_ptr<TVirtualNode> root_;
  int columns_ = 0;
  std::vector<QString> titles_;
};
