/*
 * Fills a check tree with a row for each non-empty group and its members, and keeps a group's box
 * in step with those of its members. Each node points at a TFilterContact owned by items_, through
 * which the tree's callbacks find the text, font and box of a row. While rows exist the ticks live
 * in them; checked_ carries them over as user elements when the rows are thrown away and built
 * again. Clicks end in SetCheckState, which changes member rows and lets UpdateGroupState derive
 * the group's box.
 */
#include "messenger/UnitContactsFilter.h"

#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitSimple.h"

#include <QHeaderView>

#include <algorithm>

namespace {

Qt::CheckState ToQt(std::uint8_t state) {
  switch (state) {
    case csCheckedNormal:
      return Qt::Checked;
    case csMixedNormal:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

}  // namespace

TBaseContactsFilter::TBaseContactsFilter(TBaseContactList *list, TExVSTree *tree)
    : list_(list), tree_(tree) {
  if (tree_->ColumnCount() == 0) tree_->AddColumn(QString(), tree_->width());
  tree_->SetAutoSizeIndex(0);
  tree_->SetHeaderAutoResize(true);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->OnGetText = [this](TExVSTree *, PVirtualNode node, int, TVSTTextType type, QString &text) {
    const TFilterContact *item = ItemOf(node);
    if (!item || type != ttNormal) return;
    const auto *user = dynamic_cast<const TBaseUser *>(item->Contact);
    text = user ? user->GetCaption() : item->Contact->Name();
  };
  TVirtualNodeModel *nodes = tree_->Nodes();
  nodes->OnData = [this](PVirtualNode node, int, int role) -> QVariant {
    const TFilterContact *item = ItemOf(node);
    if (!item) return {};
    if (role == Qt::CheckStateRole) return ToQt(item->CheckState);
    if (role == Qt::FontRole && dynamic_cast<const TBaseGroup *>(item->Contact)) {
      QFont font = tree_->font();
      font.setBold(true);
      return font;
    }
    return {};
  };
  // Qt's item delegate turns a click on the box into a setData call only for items with this flag.
  nodes->OnFlags = [](PVirtualNode, int, Qt::ItemFlags flags) {
    return flags | Qt::ItemIsUserCheckable;
  };
  nodes->OnSetData = [this](PVirtualNode node, int, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || !ItemOf(node)) return false;
    // A box clicked on: a mixed or unchecked row becomes checked, a checked one unchecked.
    SetCheckState(node, CheckState(node) == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
    Q_UNUSED(value);
    return true;
  };
  connections_.push_back(QObject::connect(tree_, &QAbstractItemView::clicked, tree_,
                                          [this](const QModelIndex &index) {
                                            ToggleNode(tree_->Nodes()->NodeOf(index));
                                          }));
  connections_.push_back(QObject::connect(tree_, &QAbstractItemView::doubleClicked, tree_,
                                          [this](const QModelIndex &index) {
                                            ToggleMembers(tree_->Nodes()->NodeOf(index));
                                          }));
}

// The callbacks capture this filter and the connections have the tree as their context, so neither
// ends with the filter by itself. Both are removed here because the tree lives on, and a later
// paint or click would otherwise reach a destroyed object.
TBaseContactsFilter::~TBaseContactsFilter() {
  Detach();
  for (const QMetaObject::Connection &connection : connections_) QObject::disconnect(connection);
  tree_->OnGetText = {};
  tree_->Nodes()->OnData = {};
  tree_->Nodes()->OnFlags = {};
  tree_->Nodes()->OnSetData = {};
}

void TBaseContactsFilter::Attach() {
  Rebuild();
  if (list_) list_->AttachFilter(this);
  attached_ = true;
}

// Drops the rows without collecting their ticks, so checked_ stays as the last CollectChecked,
// Rebuild or SetChecked left it. After a first call attached_ is false and the list is left alone,
// so the destructor may call this again.
void TBaseContactsFilter::Detach() {
  Empty();
  if (attached_ && list_) list_->DetachFilter(this);
  attached_ = false;
}

// The ticks are read through the rows' Contact pointers, so the contacts must still exist during
// this call. What remains in checked_ are user elements, which the next Rebuild matches against
// the new rows.
void TBaseContactsFilter::ListCleared() {
  CollectChecked();
  Empty();
}

void TBaseContactsFilter::Empty() {
  // The nodes go first because their Data points at the objects items_ owns.
  tree_->Clear();
  items_.clear();
}

TFilterContact *TBaseContactsFilter::ItemOf(PVirtualNode node) const {
  return node ? static_cast<TFilterContact *>(node->Data) : nullptr;
}

void TBaseContactsFilter::CollectChecked() {
  // Without rows (emptied, not yet built) the last ticks are what was ticked.
  if (items_.empty()) return;
  checked_.clear();
  for (const auto &item : items_) {
    const auto *user = dynamic_cast<const TBaseUser *>(item->Contact);
    if (user && user->Element() && item->CheckState == csCheckedNormal)
      checked_.push_back(user->Element());
  }
}

// The old rows are ticked anew before Rebuild because Rebuild begins with CollectChecked, which
// would otherwise restore the old ticks: with A ticked and B passed in, A would come back. With no
// rows CollectChecked returns early and checked_ stands as passed.
void TBaseContactsFilter::SetChecked(std::vector<TUserElement *> users) {
  for (const auto &item : items_) item->CheckState = csUncheckedNormal;
  checked_ = std::move(users);
  for (const auto &item : items_) {
    const auto *user = dynamic_cast<const TBaseUser *>(item->Contact);
    if (user && user->Element() &&
        std::find(checked_.begin(), checked_.end(), user->Element()) != checked_.end())
      item->CheckState = csCheckedNormal;
  }
  Rebuild();
}

void TBaseContactsFilter::Rebuild() {
  if (!list_) return;
  CollectChecked();
  tree_->setUpdatesEnabled(false);
  Empty();
  for (const auto &group : list_->Groups()) {
    if (group->Members().empty()) continue;
    auto groupItem = std::make_unique<TFilterContact>();
    groupItem->Contact = group.get();
    groupItem->Node = tree_->AddChild(nullptr, groupItem.get());
    const PVirtualNode groupNode = groupItem->Node;
    items_.push_back(std::move(groupItem));
    // A copy is sorted, so the group's own member order stays as it is.
    std::vector<TBaseUser *> members = group->Members();
    // Member rows by their text, case counting.
    std::stable_sort(members.begin(), members.end(), [](const TBaseUser *a, const TBaseUser *b) {
      return a->GetCaption().compare(b->GetCaption(), Qt::CaseSensitive) < 0;
    });
    for (TBaseUser *member : members) {
      auto item = std::make_unique<TFilterContact>();
      item->Contact = member;
      const bool ticked = member->Element() && std::find(checked_.begin(), checked_.end(),
                                                         member->Element()) != checked_.end();
      item->CheckState = ticked ? csCheckedNormal : csUncheckedNormal;
      item->Node = tree_->AddChild(groupNode, item.get());
      items_.push_back(std::move(item));
    }
    UpdateGroupState(groupNode);
    tree_->setExpanded(tree_->Nodes()->IndexOf(groupNode), true);
  }
  tree_->setUpdatesEnabled(true);
}

std::uint8_t TBaseContactsFilter::CheckState(PVirtualNode node) const {
  const TFilterContact *item = ItemOf(node);
  return item ? item->CheckState : csUncheckedNormal;
}

void TBaseContactsFilter::SetCheckState(PVirtualNode node, std::uint8_t state) {
  TFilterContact *item = ItemOf(node);
  if (!item) return;
  if (!node->Children.empty()) {
    // A group's box stands for its members.
    for (const auto &child : node->Children)
      if (TFilterContact *member = ItemOf(child.get())) {
        member->CheckState = state == csCheckedNormal ? csCheckedNormal : csUncheckedNormal;
        tree_->Nodes()->NodeChanged(child.get());
      }
    UpdateGroupState(node);
    return;
  }
  // A row without children is a member, since Rebuild leaves empty groups out.
  item->CheckState = state;
  tree_->Nodes()->NodeChanged(node);
  if (node->Parent && node->Parent != tree_->Nodes()->RootNode()) UpdateGroupState(node->Parent);
}

// Counts the ticked members and writes the group's state directly; going through SetCheckState
// would overwrite the members. With three members, 0 ticked gives unchecked, 2 mixed and 3
// checked.
void TBaseContactsFilter::UpdateGroupState(PVirtualNode group) {
  TFilterContact *item = ItemOf(group);
  if (!item) return;
  int checked = 0;
  for (const auto &child : group->Children)
    if (CheckState(child.get()) == csCheckedNormal) ++checked;
  item->CheckState = checked == 0                         ? csUncheckedNormal
                     : checked == int(group->Children.size()) ? csCheckedNormal
                                                              : csMixedNormal;
  tree_->Nodes()->NodeChanged(group);
}

void TBaseContactsFilter::ToggleNode(PVirtualNode node) {
  if (!ItemOf(node)) return;
  SetCheckState(node, CheckState(node) == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
}

// Acts on rows with children only. With 2 of 3 members ticked the first call ticks all three, the
// next one unticks them.
void TBaseContactsFilter::ToggleMembers(PVirtualNode node) {
  if (!ItemOf(node) || node->Children.empty()) return;
  const bool all = std::all_of(node->Children.begin(), node->Children.end(), [this](const auto &c) {
    return CheckState(c.get()) == csCheckedNormal;
  });
  SetCheckState(node, all ? csUncheckedNormal : csCheckedNormal);
}
