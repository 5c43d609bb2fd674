/*
 * Shows the contact list as a tree of rows and turns clicks, renames, presence events and drops
 * into changes of the list. Each row's node points at an entry the list owns, and nodes_ leads
 * back from entry to node; SetRowVisible and ForgetRows keep both in step with the entry's visible
 * flag. TContactTreeRows decides what a row shows, while changes arrive through RefreshEntry,
 * which makes, moves, repaints or deletes the row and asks for a sort. BeginUpdate and EndUpdate
 * gather those sorts into one. Detach has to run while the list's entries still live, because it
 * clears their visible flags.
 */
#include "messenger/UnitContactTreeView.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "controls/UnitColors.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"

#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

// Data is an untyped pointer, so a row must be given its entry as a TBaseContact pointer, as
// SetRowVisible does; another type there would make this cast wrong.
TBaseContact *EntryOf(PVirtualNode node) {
  return node ? static_cast<TBaseContact *>(node->Data) : nullptr;
}

QString EmptyListText() {
  return QStringLiteral("Чтобы добавить контакт, нажмите \"Меню -> Новый контакт\"");
}

QFont StyledFont(QFont font, std::uint8_t style) {
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  return font;
}

// Paints a row as the tree's rows decide: the counts after a group's name and the new
// status picture fading in over the old one.
class ContactRowDelegate : public QStyledItemDelegate {
 public:
  explicit ContactRowDelegate(TContactTreeView *tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const TBaseContact *entry = EntryOf(tree_->Nodes()->NodeOf(index));
    QStyleOptionViewItem opt = option;
    opt.textElideMode = tree_->List()->ShowEllipsis ? Qt::ElideRight : Qt::ElideNone;
    if (!entry) {
      QStyledItemDelegate::paint(painter, opt, index);
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const TContactRowLook look =
        tree_->Rows().Look(*entry, index == tree_->currentIndex(), selected, tree_->hasFocus());
    // The base class draws selected text with the palette's HighlightedText and leaves the
    // ForegroundRole colour aside, so a group's own colour has to be put there too.
    if (selected && look.TextColor != kTreeOwnColor)
      opt.palette.setColor(QPalette::HighlightedText, ColorToQColor(look.TextColor));
    QStyledItemDelegate::paint(painter, opt, index);

    // The base class filled in a copy of its own while painting. The text, font and icon are
    // needed here as well, or the style could not tell where it placed them.
    QStyleOptionViewItem item = opt;
    initStyleOption(&item, index);
    const QWidget *widget = tree_;
    const QStyle *style = widget->style();
    const QString counts = tree_->Rows().StaticText(*entry);
    if (!counts.isEmpty()) {
      const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
      // The counts start 4 pixels after the name: a name 60 pixels wide puts them 64 pixels from
      // the left edge of the text.
      const int used = QFontMetrics(item.font).horizontalAdvance(item.text) + 4;
      painter->save();
      // The counts use the tree's plain font, even where the group's name is bold or italic.
      painter->setFont(tree_->font());
      painter->setPen(ColorToQColor(selected ? clHighlightText : look.StaticColor));
      painter->drawText(text.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, counts);
      painter->restore();
    }
    const int fade = tree_->Rows().FadeImageIndex(*entry);
    const TImageList *images = tree_->Images();
    // The row's own picture is already painted and is the old one during a fade. The new one goes
    // over it with growing opacity: step 5 gives 85 / 255, a third.
    if (fade >= 0 && images && fade < images->Count()) {
      const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
      painter->save();
      painter->setOpacity(TContactTreeRows::FadeAlpha(entry->FadeStep) / 255.0);
      painter->drawImage(icon.topLeft(), images->Image(fade));
      painter->restore();
    }
  }

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Limiting the length in the editor stops an overlong name while it is typed, before it
    // reaches SetName.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) line->setMaxLength(kMaxContactNameLength);
    return editor;
  }

 private:
  TContactTreeView *tree_;
};

}  // namespace

// The list must not be null: rows_ binds a reference to it here. That reference outlives Detach,
// so methods check list_ before they use rows_.
TContactTreeView::TContactTreeView(TBaseContactList *list, QWidget *parent)
    : TExVSTree(parent),
      list_(list),
      rows_(std::make_unique<TContactTreeRows>(*list)),
      fadeTimer_(new QTimer(this)),
      events_(new TOvantEvents(this)) {
  setHeaderHidden(true);
  // Groups are the only rows with children and carry their expand picture themselves.
  setRootIsDecorated(false);
  AddColumn(QString(), 200);
  SetAutoSizeIndex(0);
  SetHeaderAutoResize(true);
  ShowStaticText = true;
  EmptyTextColor = clGrayText;
  setItemDelegate(new ContactRowDelegate(this));
  // Renaming starts with the edit key or the explicit edit() in NewGroup; a click or double click
  // does not start it.
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Paired with ReleaseResourceImages in the destructor. It comes before SetImages, which hands
  // the shared list to the tree.
  AcquireResourceImages();
  SetImages(GetResImageList());

  OnGetText = [this](TExVSTree *, PVirtualNode node, int, TVSTTextType type, QString &text) {
    if (const TBaseContact *entry = EntryOf(node))
      text = type == ttStatic ? rows_->StaticText(*entry) : rows_->Text(*entry);
  };
  OnGetImageIndex = [this](TExVSTree *, PVirtualNode node, int, int &image) {
    if (const TBaseContact *entry = EntryOf(node)) image = rows_->ImageIndex(*entry);
  };
  // An invalid value means "no opinion": the view then uses its own colour or font. EditRole gives
  // the editor the text that the row shows.
  Nodes()->OnData = [this](PVirtualNode node, int, int role) -> QVariant {
    const TBaseContact *entry = EntryOf(node);
    if (!entry) return {};
    const QModelIndex index = Nodes()->IndexOf(node);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const TContactRowLook look = rows_->Look(*entry, index == currentIndex(), selected, hasFocus());
    switch (role) {
      case Qt::EditRole:
        return rows_->Text(*entry);
      case Qt::ForegroundRole:
        return look.TextColor == kTreeOwnColor ? QVariant() : QVariant(ColorToQColor(look.TextColor));
      case Qt::BackgroundRole:
        return look.Background == kTreeOwnColor ? QVariant()
                                                : QVariant(ColorToQColor(look.Background));
      case Qt::FontRole:
        return look.FontStyle == 0 ? QVariant() : QVariant(StyledFont(font(), look.FontStyle));
      default:
        return {};
    }
  };
  Nodes()->OnFlags = [this](PVirtualNode node, int, Qt::ItemFlags flags) {
    const TBaseContact *entry = EntryOf(node);
    // Every row accepts drags and drops as far as the model goes; HandleDrop makes the real
    // decision once the dragged entry and the target are known.
    flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (entry && rows_->CanEdit(*entry)) flags |= Qt::ItemIsEditable;
    return flags;
  };
  Nodes()->OnSetData = [this](PVirtualNode node, int, const QVariant &value, int role) {
    TBaseContact *entry = EntryOf(node);
    if (!entry || role != Qt::EditRole) return false;
    // The result stays false unless SetName reports success. The row is repainted either way, so
    // it shows the name the entry really has.
    bool renamed = false;
    GuardBoundary("TContactTreeView.Rename", [&] { renamed = entry->SetName(value.toString()); });
    RepaintEntry(*entry);
    return renamed;
  };
  // Expanding and collapsing are written to the group, whose state RefreshEntry applies to the row
  // again. That is how a group stays open when its row is deleted and made anew.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
    if (auto *group = dynamic_cast<TBaseGroup *>(EntryOf(Nodes()->NodeOf(index))))
      group->SetExpanded(true);
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
    if (auto *group = dynamic_cast<TBaseGroup *>(EntryOf(Nodes()->NodeOf(index))))
      group->SetExpanded(false);
  });

  fadeTimer_->setInterval(kFadeInterval);
  connect(fadeTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary("TContactTreeView.FadeTick", [this] { FadeTick(); }, this);
  });
  // For a change in the users' catalog LParam carries a user ID, with 0 for all of them. An
  // informer event carries the user in WParam and the picture in LParam.
  events_->OnEvent = [this](QObject *, TMessage &message) {
    if (!list_) return;
    if (message.Msg == evElementStateChanged && message.WParam == cidUsers)
      StatusChanged(std::int32_t(message.LParam));
    else if (message.Msg == evInformerChanged)
      InformerChanged(std::int32_t(message.WParam), int(message.LParam));
  };
  if (TExActionList *actions = AcquireExActionList(this)) {
    // Remembered so that the destructor gives back the action list only if it was really acquired
    // here.
    actionsAcquired_ = true;
    actions->Detectors().Add(
        this,
        [this](QObject *, QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target) {
          DetectOwnDragObject(control, found, target);
        },
        {});
  }
  list_->SetView(this);
  // The first rows are made after the callbacks above are set, since painting and sorting them
  // already rely on those.
  Build();
  // The hint waits until the list is loaded; before that, an empty list does not mean that the
  // user has no contacts.
  SetEmptyTextShown(list_->Loaded() && list_->ListedUsers().empty());
}

// The event handler goes first, so that no event reaches a tree being taken apart. The detector is
// removed before the action list is released, because it captures this tree.
TContactTreeView::~TContactTreeView() {
  events_->OnEvent = {};
  Detach();
  if (actionsAcquired_) {
    if (TExActionList *actions = ExActionList()) actions->Detectors().RemoveOwner(this);
    ReleaseExActionList(this);
  }
  ReleaseResourceImages();
}

void TContactTreeView::Detach() {
  if (!list_) return;
  // Another view may have taken the list over meanwhile; its registration must stay.
  if (list_->View() == this) list_->SetView(nullptr);
  ClearEntries();
  // Comes last, as ClearEntries still touches the list's entries. From here on the methods that
  // check list_ do nothing.
  list_ = nullptr;
}

// Groups come first, so that users find their parent rows. The update bracket replaces a sort per
// row with one at the end.
void TContactTreeView::Build() {
  BeginUpdate();
  for (const auto &group : list_->Groups()) RefreshEntry(*group);
  for (const auto &user : list_->ListedUsers()) RefreshEntry(*user);
  EndUpdate();
}

// --- settings -------------------------------------------------------------------------

void TContactTreeView::SetHideOffline(bool value) {
  if (!list_ || list_->HideOffline == value) return;
  list_->HideOffline = value;
  if (OnHotBarButtonActive) OnHotBarButtonActive(3, value);
  BeginUpdate();
  // Going through the users is enough, as RefreshEntry also refreshes the group of each.
  for (const auto &user : list_->ListedUsers()) RefreshEntry(*user);
  EndUpdate();
}

void TContactTreeView::SetShowGroups(bool value) {
  if (!list_ || list_->ShowGroups == value) return;
  list_->ShowGroups = value;
  // Button 4 stands for hidden groups, hence the inverted value.
  if (OnHotBarButtonActive) OnHotBarButtonActive(4, !value);
  // Users leave their rows first, so that none goes down with a group row or stays at
  // the top level below a group row that comes back.
  BeginUpdate();
  for (const auto &user : list_->ListedUsers()) HideEntry(*user);
  // Refreshing a user brings his group's row along. The loop over the groups after it covers those
  // without users and removes the rows that ShowGroups no longer allows.
  for (const auto &user : list_->ListedUsers()) RefreshEntry(*user);
  for (const auto &group : list_->Groups()) RefreshEntry(*group);
  EndUpdate();
}

void TContactTreeView::SetShowCountInGroups(bool value) {
  if (!list_ || list_->ShowCountsInGroups == value) return;
  list_->ShowCountsInGroups = value;
  if (list_->ShowGroups) viewport()->update();
}

void TContactTreeView::SetSortByStatus(bool value) {
  if (!list_ || list_->SortByStatus == value) return;
  list_->SortByStatus = value;
  Sort(nullptr);
}

void TContactTreeView::SetShowEllipsis(bool value) {
  if (!list_ || list_->ShowEllipsis == value) return;
  list_->ShowEllipsis = value;
  viewport()->update();
}

// --- rows -----------------------------------------------------------------------------

TBaseContact *TContactTreeView::GetFocusedItem() const {
  return EntryOf(FocusedNode());
}

TBaseContact *TContactTreeView::GetNodeItem(PVirtualNode node) const {
  return EntryOf(node);
}

// Gives null for an entry without a row and also for a null entry, which is never stored.
// GetGroupNode relies on that for a user without a group.
PVirtualNode TContactTreeView::GetNode(const TBaseContact *entry) const {
  const auto it = nodes_.find(entry);
  return it == nodes_.end() ? nullptr : it->second;
}

PVirtualNode TContactTreeView::GetGroupNode(const TBaseContact *entry) const {
  const auto *user = dynamic_cast<const TBaseUser *>(entry);
  return user ? GetNode(user->Group()) : nullptr;
}

int TContactTreeView::GetItemAtCursor(TBaseContact *&entry) const {
  return GetItemAt(viewport()->mapFromGlobal(QCursor::pos()), entry);
}

int TContactTreeView::GetItemAt(const QPoint &viewportPos, TBaseContact *&entry) const {
  entry = EntryOf(GetNodeAt(viewportPos));
  if (!entry) return kHitNothing;
  if (!dynamic_cast<TBaseGroup *>(entry)) return kHitUser;
  // The tree does not say where it drew the expand picture, so the style is asked again with the
  // row's rectangle and icon size. Without HasDecoration it would reserve no room for an icon.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexAt(viewportPos);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasDecoration;
  option.decorationSize = iconSize();
  const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
  return icon.contains(viewportPos) ? kHitGroupImage : kHitGroup;
}

void TContactTreeView::mousePressEvent(QMouseEvent *event) {
  // The base class handles the press first, so focus and selection are settled before the group
  // opens or closes. Clicks with Ctrl, Shift or another modifier do not toggle it.
  TExVSTree::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return;
  GuardBoundary("TContactTreeView.GroupImageClick", [&] {
    TBaseContact *entry = nullptr;
    if (GetItemAt(event->position().toPoint(), entry) != kHitGroupImage) return;
    const QModelIndex index = Nodes()->IndexOf(GetNode(entry));
    setExpanded(index, !isExpanded(index));
  }, this);
}

// A user's group is refreshed on both sides of his own row: before, to have a parent for it, and
// after, so that its picture and counts follow and an emptied outside group loses its row. The
// recursion ends there, since the group branch calls no further refresh.
void TContactTreeView::RefreshEntry(TBaseContact &entry) {
  if (!list_) return;
  if (auto *user = dynamic_cast<TBaseUser *>(&entry)) {
    const bool visible = rows_->IsVisible(*user);
    // The group's row first: the user's row goes below it.
    if (visible && user->Group()) RefreshEntry(*user->Group());
    SetRowVisible(*user, visible);
    if (user->Group()) RefreshEntry(*user->Group());
    return;
  }
  auto &group = static_cast<TBaseGroup &>(entry);
  SetRowVisible(group, rows_->IsVisible(group));
  // A row that was just made starts collapsed, so the group's stored state is applied each time.
  if (PVirtualNode node = GetNode(&group)) setExpanded(Nodes()->IndexOf(node), group.Expanded());
}

void TContactTreeView::SetRowVisible(TBaseContact &entry, bool visible) {
  PVirtualNode node = GetNode(&entry);
  PVirtualNode parent = nullptr;
  // While groups are hidden the group has no node, and the user's row goes to the top level.
  if (auto *user = dynamic_cast<TBaseUser *>(&entry)) parent = GetNode(user->Group());
  if (parent == nullptr) parent = Nodes()->RootNode();
  // A row under a parent it no longer belongs to is made again in the right place.
  if (node && visible && node->Parent != parent) {
    DeleteRow(node);
    node = nullptr;
  }
  if (visible && node) {
    RepaintEntry(entry);
    Sort(parent);
    return;
  }
  if (!visible) {
    if (node) DeleteRow(node);
    return;
  }
  // AddChild gets null for the top level, while parent itself stays the root node so that it could
  // be compared with node->Parent above.
  node = AddChild(parent == Nodes()->RootNode() ? nullptr : parent, &entry);
  // The map entry and the visible flag are set together with the row; ForgetRows clears both. An
  // entry is thus in nodes_ exactly while it counts as visible.
  nodes_[&entry] = node;
  entry.SetVisible(true);
  Sort(parent);
}

// Deleting a group's row takes the rows below it along. Their entries must be forgotten too, or
// nodes_ would keep pointers to freed nodes.
void TContactTreeView::ForgetRows(PVirtualNode node) {
  for (const auto &child : node->Children) ForgetRows(child.get());
  if (TBaseContact *entry = EntryOf(node)) {
    nodes_.erase(entry);
    entry->SetVisible(false);
  }
}

void TContactTreeView::DeleteRow(PVirtualNode node) {
  // Deleting a row never frees its entry: the entry only loses its row.
  ForgetRows(node);
  // Must follow ForgetRows, which still walks the node's children.
  DeleteNode(node);
}

void TContactTreeView::HideEntry(TBaseContact &entry) {
  if (PVirtualNode node = GetNode(&entry)) DeleteRow(node);
}

// Has to be called while the entry still has its row. Focus goes to the next row under the same
// parent, otherwise to the row above, which may be the group itself.
void TContactTreeView::MoveFocusFrom(TBaseContact &entry) {
  const PVirtualNode node = GetNode(&entry);
  if (!node || FocusedNode() != node) return;
  const QModelIndex index = Nodes()->IndexOf(node);
  QModelIndex next = indexBelow(index);
  if (!next.isValid() || Nodes()->NodeOf(next)->Parent != node->Parent) next = indexAbove(index);
  setCurrentIndex(next);
}

void TContactTreeView::ClearEntries() {
  // The map's keys are const for lookups by const entries; the flag is the one thing changed
  // through the cast.
  for (auto &[entry, node] : nodes_) const_cast<TBaseContact *>(entry)->SetVisible(false);
  nodes_.clear();
  Clear();
}

void TContactTreeView::SetEmptyTextShown(bool shown) {
  SetEmptyText(shown ? EmptyListText() : QString());
}

void TContactTreeView::RepaintEntry(const TBaseContact &entry) {
  if (PVirtualNode node = GetNode(&entry)) Nodes()->NodeChanged(node);
}

void TContactTreeView::BeginUpdate() {
  ++updateDepth_;
}

void TContactTreeView::EndUpdate() {
  // Calls nest: at depth 2 the inner call leaves 1 and returns, and the outer one reaches 0 and
  // sorts. A surplus call cannot drive the depth below 0.
  if (updateDepth_ > 0 && --updateDepth_ > 0) return;
  if (pendingSort_) Sort(nullptr);
}

void TContactTreeView::Sort(PVirtualNode node) {
  if (!list_) return;
  if (updateDepth_ > 0) {
    // Which node wanted sorting is not kept, so a request for one group also becomes a sort of the
    // whole tree when the update ends.
    pendingSort_ = true;
    return;
  }
  const bool whole = node == nullptr || node == Nodes()->RootNode();
  if (whole) pendingSort_ = false;
  // The header's order counts only while its indicator is shown; otherwise the tree sorts
  // ascending. Descending turns the whole order round, groups included.
  const bool descending = header()->sortIndicatorOrder() == Qt::DescendingOrder &&
                          header()->isSortIndicatorShown();
  Nodes()->SortChildren(whole ? nullptr : node,
                        [this, descending](PVirtualNode a, PVirtualNode b) {
                          const int order = rows_->Compare(*EntryOf(a), *EntryOf(b));
                          // Equal rows give false in both directions, as a sort's "comes before"
                          // test must.
                          return descending ? order > 0 : order < 0;
                        },
                        whole);
}

void TContactTreeView::Resort() {
  if (currentIndex().isValid()) scrollTo(currentIndex());
  Sort(nullptr);
  viewport()->update();
}

void TContactTreeView::NewGroup() {
  if (!list_) return;
  TBaseGroup *group = list_->AddGroup(rows_->NewGroupName(), 0);
  const PVirtualNode node = GetNode(group);
  // With ShowGroups off the new group exists but has no row, so there is nothing to focus or
  // rename.
  if (!node) return;
  const QModelIndex index = Nodes()->IndexOf(node);
  setCurrentIndex(index);
  scrollTo(index);
  edit(index);
}

void TContactTreeView::SelectUser(TBaseElement *element) {
  if (!list_) return;
  auto *userElement = dynamic_cast<TUserElement *>(element);
  // Set before RefreshEntry, because IsVisible lets the selected user past the filters and so
  // gives him the row that is focused below. An element that is not a user clears the selection.
  list_->SelectedElement = userElement;
  if (!userElement) return;
  TBaseUser *user = list_->FindUser(userElement->ID());
  if (!user || !user->Group()) return;
  RefreshEntry(*user);
  if (const PVirtualNode node = GetNode(user)) {
    const QModelIndex index = Nodes()->IndexOf(node);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    setFocus();
  }
}

void TContactTreeView::GetUserElements(TElementList &list) const {
  if (!list_) return;
  for (const auto &user : list_->ListedUsers())
    if (user->Element()) list.Add(user->Element());
}

// --- presence and notifications -------------------------------------------------------

void TContactTreeView::StatusChanged(std::int32_t userID) {
  if (!list_) return;
  // A general change can touch every listed user; the bracket makes that one sort.
  BeginUpdate();
  // The catalog names the one user when only one changed; otherwise every user is
  // compared with his element.
  for (const auto &user : list_->ListedUsers())
    if (userID == 0 || user->ID() == userID) UpdateStatus(*user);
  EndUpdate();
}

void TContactTreeView::UpdateStatus(TBaseUser &user) {
  const bool visible = rows_->IsVisible(user);
  // The row was hidden and stays hidden, so the change is marked silent, which must happen before
  // TakeStatusImage reads the flag. A user whose row is just appearing or about to go is not
  // silent, and his change fades.
  if (visible == user.Visible() && !visible) user.Silent = true;
  if (rows_->TakeStatusImage(user)) StartFade();
  // Comes after the picture is taken: a fade started there keeps the row of a user who went
  // offline until the fade is over.
  RefreshEntry(user);
}

void TContactTreeView::InformerBlink(bool phase) {
  if (!list_) return;
  list_->InformerPhase = phase ? 1 : 0;
  // Only users with an informer picture look different in the other phase, so the rest are not
  // repainted.
  for (const auto &user : list_->ListedUsers())
    if (user->InformerImage >= 0) RepaintEntry(*user);
}

void TContactTreeView::InformerChanged(std::int32_t userID, int image) {
  if (!list_) return;
  TBaseUser *user = list_->FindUser(userID);
  if (!user || user->InformerImage == image) return;
  user->InformerImage = image < 0 ? -1 : image;
  // A refresh and not just a repaint, since an informer picture can bring up the row of a hidden
  // offline user, and its removal can take the row away.
  RefreshEntry(*user);
}

bool TContactTreeView::FadeRunning() const {
  return fadeTimer_->isActive();
}

void TContactTreeView::StartFade() {
  // Starting a running timer would begin its interval again, and frequent status changes could
  // then hold up the fades already under way.
  if (!fadeTimer_->isActive()) fadeTimer_->start();
}

void TContactTreeView::FadeTick() {
  // A tick that arrives while another is still at work is dropped; the scope guard lowers the
  // count on every way out.
  if (fadeBusy_ > 0 || !list_) return;
  ++fadeBusy_;
  const TScopeExit done([this] { --fadeBusy_; });
  // The timer is stopped for the pass and started again only if some fade goes on, so a tree at
  // rest causes no ticks.
  fadeTimer_->stop();
  bool more = false;
  BeginUpdate();
  for (const auto &user : list_->ListedUsers()) {
    if (user->FadeStep <= 0) continue;
    if (TContactTreeRows::AdvanceFade(*user)) {
      more = true;
      RepaintEntry(*user);
    } else {
      // The fade is over and no longer holds the row, so visibility is decided again: under
      // HideOffline an offline user's row goes now.
      RefreshEntry(*user);
    }
  }
  EndUpdate();
  if (more) fadeTimer_->start();
}

// --- drag and drop --------------------------------------------------------------------

std::vector<TUserElement *> TContactTreeView::DraggedElements(const TBaseContact &entry) const {
  // A user drags himself; a group the members that have rows below it.
  std::vector<TUserElement *> elements;
  if (const auto *user = dynamic_cast<const TBaseUser *>(&entry)) {
    if (user->Element()) elements.push_back(user->Element());
  } else if (const PVirtualNode node = GetNode(&entry)) {
    // The children are the visible members, so users hidden by a filter are not dragged with their
    // group.
    for (const auto &child : node->Children)
      if (const auto *member = dynamic_cast<const TBaseUser *>(EntryOf(child.get())))
        if (member->Element()) elements.push_back(member->Element());
  }
  return elements;
}

std::unique_ptr<TContactDragData> TContactTreeView::CreateDragData() const {
  TBaseContact *entry = GetFocusedItem();
  if (!entry) return nullptr;
  auto data = std::make_unique<TContactDragData>();
  // HandleDrop compares this pointer with itself to tell a drag inside this tree from one that
  // another contact tree started.
  data->Source = const_cast<TContactTreeView *>(this);
  data->setText(entry->Name().isEmpty() ? rows_->Text(*entry) : entry->Name());
  TElementList elements;
  for (TUserElement *element : DraggedElements(*entry)) elements.Add(element);
  // The references let a receiver that knows nothing of this widget find the elements again
  // through the catalog client.
  data->setData(QString::fromLatin1(kElementRefsMimeType),
                ElementListToRefText(elements, QLatin1Char(',')).toLatin1());
  return data;
}

void TContactTreeView::DetectOwnDragObject(QWidget *control, bool &found,
                                           std::unique_ptr<TDragBaseObj> &target) {
  // Other widgets are left to their own detectors, so found must not be touched for them.
  if (control != this && control != viewport()) return;
  TBaseContact *entry = GetFocusedItem();
  if (!entry) return;
  if (!target) target = std::make_unique<TDragBaseObj>(this);
  target->Text = entry->Name();
  for (TUserElement *element : DraggedElements(*entry)) target->AddObject(element, true);
  found = true;
}

void TContactTreeView::startDrag(Qt::DropActions) {
  std::unique_ptr<TContactDragData> data = CreateDragData();
  if (!data) return;
  auto *drag = new QDrag(this);  // QDrag deletes itself after exec
  // The drag object takes ownership of the data, hence the release.
  drag->setMimeData(data.release());
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

std::unique_ptr<TDragBaseObj> TContactTreeView::DragObjectOf(const QMimeData *data,
                                                             QObject *source) const {
  std::unique_ptr<TDragBaseObj> object;
  // A view of this program says itself what it drags; a drag from elsewhere only counts
  // through the references it carries.
  if (auto *widget = qobject_cast<QWidget *>(source)) {
    if (TExActionList *actions = ExActionList())
      if (!actions->Detectors().DetectTarget(source, widget, object)) object.reset();
  }
  if (object && object->Count() > 0) return object;
  const QString refs = QString::fromLatin1(data->data(QString::fromLatin1(kElementRefsMimeType)));
  // References can be resolved only through the catalog client, so without one the drag is
  // refused.
  if (refs.isEmpty() || !list_->Users() || !list_->Users()->Client()) return nullptr;
  TElementList elements;
  ParseElementRefs(*list_->Users()->Client(), refs, elements);
  if (elements.Count() == 0) return nullptr;
  object = std::make_unique<TDragBaseObj>(source);
  for (int i = 0; i < elements.Count(); ++i) object->AddObject(elements.GetItem(i), true);
  return object;
}

// Hovering and dropping run the same checks and differ only in perform, so the cursor promises
// what the drop will do.
bool TContactTreeView::HandleDrop(const QMimeData *data, QObject *source,
                                  const QPoint &viewportPos, bool perform) {
  if (!list_ || !data) return false;
  TBaseContact *target = EntryOf(GetNodeAt(viewportPos));
  const auto *own = qobject_cast<const TContactDragData *>(data);
  if (own && own->Source == this) {
    // The mime data does not name the dragged entry; the focused one is taken, as CreateDragData
    // did.
    TBaseContact *dragged = GetFocusedItem();
    if (!dragged) return false;
    const TBaseGroup *targetGroup = TContactTreeRows::GroupOfTarget(target);
    if (!rows_->CanDrop(*dragged, target, GetNode(targetGroup) != nullptr)) return false;
    // The target is not null here, because CanDrop refuses a null one.
    if (perform) rows_->Drop(*dragged, *target);
    return true;
  }
  const std::unique_ptr<TDragBaseObj> object = DragObjectOf(data, source);
  return object && DropFromView(*object, target, perform);
}

bool TContactTreeView::DropFromView(const TDragBaseObj &object, TBaseContact *target,
                                    bool perform) {
  if (object.Count() == 0) return false;
  const std::int32_t own = list_->OwnEntry().ID();
  auto acceptable = [&](TBaseElement *element) {
    auto *user = dynamic_cast<TUserElement *>(element);
    // The signed-in user has an entry of his own, outside every group.
    return user && user->ID() != own && list_->CanAddUser(user) ? user : nullptr;
  };
  std::vector<TUserElement *> taken;
  TBaseElement *organization = nullptr;
  TBaseElement *first = object.GetObject(0);
  // When the first object is a user, he alone is taken. His organization counts only if it was
  // dragged along, and then may name the new group.
  if (auto *user = dynamic_cast<TUserElement *>(first)) {
    if (acceptable(user)) taken.push_back(user);
    if (TBaseElement *org = user->GetOrganization(); org && object.IndexOf(org) >= 0)
      organization = org;
  } else {
    std::vector<TBaseElement *> users;
    object.CollectByCatalog(&users, cidUsers, true);
    // Nothing dragged is a user, so the first object is treated as an organization and expanded to
    // the users in it.
    if (users.empty() && first) {
      organization = first;
      TElementList expanded;
      expanded.Add(first);
      if (TBaseCatalogClient *client = list_->Users()->Client())
        client->ExpandToCatalogElements(cidUsers, expanded);
      users = expanded.GetList();
    }
    for (TBaseElement *element : users)
      if (TUserElement *user = acceptable(element))
        if (std::find(taken.begin(), taken.end(), user) == taken.end()) taken.push_back(user);
  }
  if (taken.empty()) return false;
  // Hovering ends here, before the list is touched.
  if (!perform) return true;

  list_->BeginUpdate();
  // Closes the update on every way out, an exception included; otherwise the list would stay in
  // its update state.
  const TScopeExit done([this] { list_->EndUpdate(); });
  // The group under the mouse wins. On empty space a dragged organization gets the group of its
  // name, found or made, if groups are shown; failing both, the default group is used.
  TBaseGroup *group = TContactTreeRows::GroupOfTarget(target);
  if (!group && organization && list_->ShowGroups) {
    const QString caption = organization->GetCaption();
    group = list_->FindGroupByName(caption);
    if (!group) group = list_->AddGroup(caption, 0);
  }
  if (!group) group = list_->GetDefaultGroup();
  for (TUserElement *element : taken) {
    // A user already in the list is moved, not entered a second time.
    if (TBaseUser *user = list_->FindUser(element->ID()))
      user->SetGroup(group);
    else
      list_->AddUser(element->ID(), QString(), group);
  }
  return true;
}

void TContactTreeView::dragEnterEvent(QDragEnterEvent *event) {
  TExVSTree::dragEnterEvent(event);
  // Deliberately broad, as Qt sends no move events to a widget that refused the enter. The exact
  // answer depends on the row under the mouse and is given by dragMoveEvent.
  event->setAccepted(event->mimeData() &&
                     (qobject_cast<const TContactDragData *>(event->mimeData()) ||
                      event->mimeData()->hasFormat(QString::fromLatin1(kElementRefsMimeType)) ||
                      event->source()));
}

void TContactTreeView::dragMoveEvent(QDragMoveEvent *event) {
  bool accepted = false;
  GuardBoundary("TContactTreeView.DragOver", [&] {
    accepted = HandleDrop(event->mimeData(), event->source(), event->position().toPoint(), false);
  });
  if (accepted)
    event->acceptProposedAction();
  else
    event->ignore();
}

// The base class's handler is not called: it would let the model move rows by itself, whereas here
// rows follow from what the drop changes in the list.
void TContactTreeView::dropEvent(QDropEvent *event) {
  bool accepted = false;
  GuardBoundary("TContactTreeView.Drop", [&] {
    accepted = HandleDrop(event->mimeData(), event->source(), event->position().toPoint(), true);
  });
  if (accepted)
    event->acceptProposedAction();
  else
    event->ignore();
  setAutoScroll(true);
}
