/*
 * Implements a Qt item model over a tree of heap nodes, each owned by its parent and all hanging
 * from a hidden root that is never given a valid index. A model index carries the node's pointer,
 * so index to node is a cast, while node to index searches the siblings for the row. Structural
 * changes run between Qt's begin and end notifications, and sorting remaps the persistent indexes.
 * Texts, pictures, flags and edits are not stored here but asked of the owner's handlers when a
 * view needs them.
 */
#include "controls/UnitVirtualNodes.h"

#include <algorithm>

// The row is searched for on each call, in time proportional to the siblings, so that inserting,
// deleting and sorting never have to renumber nodes. The root answers 0.
int TVirtualNode::Index() const {
  if (Parent == nullptr) return 0;
  const auto &siblings = Parent->Children;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto &child) { return child.get() == this; });
  return static_cast<int>(it - siblings.begin());
}

TVirtualNodeModel::TVirtualNodeModel(QObject *parent)
    : QAbstractItemModel(parent), root_(std::make_unique<TVirtualNode>()) {}

TVirtualNodeModel::~TVirtualNodeModel() = default;

// Appends as the last row. The returned pointer stays good while the vector grows, because the
// vector moves only the owning pointers and not the nodes.
PVirtualNode TVirtualNodeModel::AddChild(PVirtualNode parent, void *data) {
  if (parent == nullptr) parent = root_.get();
  const int row = static_cast<int>(parent->Children.size());
  beginInsertRows(parent == root_.get() ? QModelIndex() : IndexOf(parent), row, row);
  auto node = std::make_unique<TVirtualNode>();
  node->Parent = parent;
  node->Data = data;
  PVirtualNode added = node.get();
  parent->Children.push_back(std::move(node));
  endInsertRows();
  return added;
}

// Destroys the whole subtree, so pointers to the node and its descendants dangle afterwards; what
// Data points to is left alone. The row has to be found before the erase.
void TVirtualNodeModel::DeleteNode(PVirtualNode node) {
  if (node == nullptr || node == root_.get() || node->Parent == nullptr) return;
  PVirtualNode parent = node->Parent;
  const int row = node->Index();
  beginRemoveRows(parent == root_.get() ? QModelIndex() : IndexOf(parent), row, row);
  parent->Children.erase(parent->Children.begin() + row);
  endRemoveRows();
}

void TVirtualNodeModel::Clear() {
  if (root_->Children.empty()) return;
  beginResetModel();
  root_->Children.clear();
  endResetModel();
}

void TVirtualNodeModel::SortChildren(PVirtualNode parent, const NodeLess &less, bool recursive) {
  if (parent == nullptr) parent = root_.get();
  if (!less) return;
  // Emitted before the persistent indexes are listed, because views may create more of them in
  // answer to this signal.
  emit layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  // Persistent indexes hold row numbers that the sort makes stale, so their nodes are remembered
  // and looked up again: a node moved from row 2 to row 0 gets its index rebuilt with row 0 and
  // the same column.
  std::vector<PVirtualNode> nodes;
  nodes.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex &index : before) nodes.push_back(NodeOf(index));
  SortLevel(parent, less, recursive);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after << IndexOf(nodes[static_cast<std::size_t>(i)], before[i].column());
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

void TVirtualNodeModel::SortLevel(PVirtualNode parent, const NodeLess &less, bool recursive) {
  std::stable_sort(parent->Children.begin(), parent->Children.end(),
                   [&less](const auto &a, const auto &b) { return less(a.get(), b.get()); });
  if (!recursive) return;
  for (const auto &child : parent->Children)
    if (!child->Children.empty()) SortLevel(child.get(), less, true);
}

void TVirtualNodeModel::NodeChanged(PVirtualNode node) {
  if (node == nullptr || node == root_.get()) return;
  emit dataChanged(IndexOf(node, 0), IndexOf(node, columnCount() - 1));
}

PVirtualNode TVirtualNodeModel::GetFirst() const {
  return root_->Children.empty() ? nullptr : root_->Children.front().get();
}

// Goes down first, then climbs until some ancestor has a next sibling. With A (child A1) and B
// under the root, the order is A, A1, B, null.
PVirtualNode TVirtualNodeModel::GetNext(PVirtualNode node) const {
  if (node == nullptr) return nullptr;
  if (!node->Children.empty()) return node->Children.front().get();
  for (PVirtualNode n = node; n != nullptr && n != root_.get(); n = n->Parent) {
    const auto &siblings = n->Parent->Children;
    const auto next = static_cast<std::size_t>(n->Index()) + 1;
    if (next < siblings.size()) return siblings[next].get();
  }
  return nullptr;
}

void TVirtualNodeModel::SetDeclaredColumns(int count) {
  count = std::max(count, 0);
  if (count == columns_) return;
  beginResetModel();
  columns_ = count;
  // Titles of the columns that remain are kept and new ones start empty.
  titles_.resize(static_cast<std::size_t>(count));
  endResetModel();
}

void TVirtualNodeModel::SetColumnTitle(int column, const QString &title) {
  if (column < 0 || column >= columns_) return;
  titles_[static_cast<std::size_t>(column)] = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TVirtualNodeModel::Text(PVirtualNode node, int ownerColumn, TVSTTextType type) const {
  return OnText && node ? OnText(node, ownerColumn, type) : QString();
}

// The root maps to the invalid index, which is how Qt names the parent of top-level rows.
QModelIndex TVirtualNodeModel::IndexOf(PVirtualNode node, int column) const {
  if (node == nullptr || node == root_.get()) return QModelIndex();
  return createIndex(node->Index(), column, node);
}

PVirtualNode TVirtualNodeModel::NodeOf(const QModelIndex &index) const {
  return index.isValid() ? static_cast<PVirtualNode>(index.internalPointer()) : nullptr;
}

QModelIndex TVirtualNodeModel::index(int row, int column, const QModelIndex &parent) const {
  const PVirtualNode p = parent.isValid() ? NodeOf(parent) : root_.get();
  if (p == nullptr || row < 0 || row >= static_cast<int>(p->Children.size()) || column < 0 ||
      column >= columnCount()) {
    return QModelIndex();
  }
  return createIndex(row, column, p->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TVirtualNodeModel::parent(const QModelIndex &child) const {
  const PVirtualNode node = NodeOf(child);
  if (node == nullptr || node->Parent == root_.get()) return QModelIndex();
  return IndexOf(node->Parent);
}

int TVirtualNodeModel::rowCount(const QModelIndex &parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.isValid() && parent.column() != 0) return 0;
  const PVirtualNode p = parent.isValid() ? NodeOf(parent) : root_.get();
  return p ? static_cast<int>(p->Children.size()) : 0;
}

int TVirtualNodeModel::columnCount(const QModelIndex &) const {
  // At least one column is reported, or a tree without declared columns would show nothing;
  // handlers then receive NoColumn.
  return std::max(columns_, 1);
}

QVariant TVirtualNodeModel::data(const QModelIndex &index, int role) const {
  const PVirtualNode node = NodeOf(index);
  if (node == nullptr) return QVariant();
  const int column = OwnerColumn(index.column());
  if (role == Qt::DisplayRole) return Text(node, column);
  if (role == Qt::DecorationRole && OnImage) return OnImage(node, column);
  if (role != Qt::DisplayRole && role != Qt::DecorationRole && OnData)
    return OnData(node, column, role);
  return QVariant();
}

Qt::ItemFlags TVirtualNodeModel::flags(const QModelIndex &index) const {
  // The owner gets the default flags to amend, not an empty set.
  const Qt::ItemFlags flags = QAbstractItemModel::flags(index);
  const PVirtualNode node = NodeOf(index);
  return node && OnFlags ? OnFlags(node, OwnerColumn(index.column()), flags) : flags;
}

bool TVirtualNodeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  const PVirtualNode node = NodeOf(index);
  if (node == nullptr || !OnSetData) return false;
  if (!OnSetData(node, OwnerColumn(index.column()), value, role)) return false;
  emit dataChanged(index, index, {role});
  return true;
}

QVariant TVirtualNodeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Tested against the declared count and not columnCount(), as titles_ is empty when no columns
  // are declared.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columns_) {
    return QVariant();
  }
  return titles_[static_cast<std::size_t>(section)];
}
