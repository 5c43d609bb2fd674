/*
 * Keeps what the catalog views share: the client, the images, the recent and favorite elements,
 * the popup tree, and the rules for a row's text, picture, order and place. A view registers with
 * AddView, has AddElementsToTree turn an element list into row objects, and AddRowNodes hangs
 * those on tree nodes. Application events arrive through the listener and are passed on to the
 * registered views as a refresh or a repaint. Calls that reach the views go over a copy of their
 * list, because a view may leave it during the call. The helpers on top work on a tree or a style
 * alone and need no container.
 */
#include "catalogs/UnitBaseCatContainer.h"

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogRecords.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitPopupTreeView.h"
#include "controls/UnitColors.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLayeredPicture.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"

#include <QApplication>
#include <QCollator>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <map>
#include <unordered_set>
#include <utility>

// EditFavorites reaches the editor through this and does nothing while it gives none.
TWayUp<TFavoritesEditor> FavoritesEditorUp("FavoritesEditor");

namespace {

// The limit holds for each catalog apart, so the whole recent list can be longer.
constexpr int kRecentPerCatalog = 10;
const QString kDeletedMark = QStringLiteral(" (удален)");

// Null for no element, an element without a style, or a key other than "cat" and "ter"; the
// callers then leave the painter, font and color as they were.
const TStyleRecord *StyleRecordOf(const TBaseElement *element, const QString &key) {
  const TStyleObj *style = element ? element->GetStyle() : nullptr;
  if (!style) return nullptr;
  if (key == QLatin1String("cat")) return &style->Cat;
  if (key == QLatin1String("ter")) return &style->Ter;
  return nullptr;
}

bool InList(const std::unordered_set<const TBaseElement *> &set, const TBaseElement *element) {
  return set.count(element) != 0;
}

}  // namespace

bool HasGroupMembers(const TBaseElement *element) {
  const auto *group = dynamic_cast<const TBaseGroupedElement *>(element);
  return group && group->MemberCount() > 0;
}

// Set on a tree once its nodes point at row objects: other trees (the contact tree) keep
// objects of their own there, and every key pressed in them asks this container for a
// target.
const char *const kRowObjectTree = "catalogRowObjects";

// The node's object is an untyped pointer and the cast cannot check it. The tree's mark is what
// makes the cast valid, so a tree without it gives null, whatever its nodes hold.
TTreeElementObject *GetTreeElementObject(const TExVSTree *tree, PVirtualNode node) {
  if (!tree || !tree->property(kRowObjectTree).toBool()) return nullptr;
  return static_cast<TTreeElementObject *>(GetNodeObject(tree, node));
}

// Catalog trees keep only row objects in their nodes.
void *GetTreeNodeObject(const TExVSTree *tree, PVirtualNode node) {
  if (!tree) return nullptr;
  // Without a node the focused one is meant.
  if (!node) node = tree->FocusedNode();
  return GetNodeObject(tree, node);
}

// Walks the rows depth first. A row's node is made before its children are added, because they
// need it as their parent, and it is stored in the row so that code holding the row can find its
// node.
void AddRowNodes(TExVSTree *tree, const TTreeRowObjects &rows) {
  tree->setProperty(kRowObjectTree, true);
  std::function<void(const std::vector<TTreeElementObject *> &, PVirtualNode)> add =
      [&](const std::vector<TTreeElementObject *> &list, PVirtualNode parent) {
        for (TTreeElementObject *row : list) {
          row->Node = tree->AddChild(parent, row);
          add(row->Children(), row->Node);
        }
      };
  add(rows.TopLevel(), nullptr);
}

void CollapseTree(TExVSTree *tree) {
  if (tree) tree->collapseAll();
}

// Without an element the whole viewport is repainted. Otherwise the walk starts at the topmost
// visible row and ends below the viewport's bottom, so its cost follows the rows on screen and not
// the size of the tree. It goes on after a match, since one element can stand in several rows.
void RefreshElementRows(TExVSTree *tree, const TBaseElement *element) {
  if (!tree) return;
  if (!element) {
    tree->viewport()->update();
    return;
  }
  const int bottom = tree->viewport()->height();
  for (QModelIndex index = tree->indexAt(QPoint(0, 0)); index.isValid();
       index = tree->indexBelow(index)) {
    const QRect rect = tree->visualRect(index);
    if (rect.top() >= bottom) break;
    const TTreeElementObject *row = GetTreeElementObject(tree, tree->Nodes()->NodeOf(index));
    if (row && row->Element == element)
      tree->viewport()->update(QRect(0, rect.top(), tree->viewport()->width(), rect.height()));
  }
}

void PaintStyleBackground(const TStyleRecord &style, QPainter &painter, const QRect &cell) {
  if (style.HasBackground) painter.fillRect(cell, ColorToQColor(style.BgColor));
  if (style.HasBorder) {
    // The pen and brush are put back, so what is painted after the border does not inherit them.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ColorToQColor(style.BrdColor));
    // An outline one pixel wide reaches one pixel past its rectangle's size. For a cell of 100 by
    // 20 the rectangle is made 99 by 19, and the line then covers exactly the cell's edge.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

// A highlighted row keeps the color the caller gave it. The style bits combine and only switch
// attributes on: a font that came in bold stays bold under a style without that bit.
void ApplyStyleFont(const TStyleRecord &style, bool highlighted, QFont &font, QColor &color) {
  if (style.HasFontColor && !highlighted) color = ColorToQColor(style.FontColor);
  if (style.HasFontStyle) {
    if (style.FontStyle & TStyleRecord::kBold) font.setBold(true);
    if (style.FontStyle & TStyleRecord::kItalic) font.setItalic(true);
    if (style.FontStyle & TStyleRecord::kUnderline) font.setUnderline(true);
    if (style.FontStyle & TStyleRecord::kStrikeOut) font.setStrikeOut(true);
  }
}

void PaintElementStyleBackground(const TBaseElement *element, const QString &key,
                                 QPainter &painter, const QRect &cell) {
  if (const TStyleRecord *style = StyleRecordOf(element, key))
    PaintStyleBackground(*style, painter, cell);
}

void ApplyElementStyleFont(const TBaseElement *element, const QString &key, bool highlighted,
                           QFont &font, QColor &color) {
  if (const TStyleRecord *style = StyleRecordOf(element, key))
    ApplyStyleFont(*style, highlighted, font, color);
}

TBaseCatContainer::TBaseCatContainer(QObject *owner)
    : QObject(owner),
      editCommand_(std::make_unique<TCommandElement>(kCmdEditFavorites,
                                                     QStringLiteral("Редактировать..."))),
      noElementsRow_(std::make_unique<TCommandElement>(
          kCmdNoElements, QStringLiteral("нет актуальных элементов"))),
      recentGroup_(std::make_unique<TCommandElement>(kCmdRecentGroup,
                                                     QStringLiteral("Недавно открытые"))),
      listener_(new TOvantEvents(this)) {
  SetCommandElementColor(editCommand_.get());
  SetCommandElementColor(recentGroup_.get());
  actionList_ = AcquireExActionList(this);
  // Registered with this container as the owner, the key by which the destructor takes it out
  // again. The handler captures this, so it must not outlive the container.
  actionList_->Detectors().Add(
      this,
      [this](QObject *sender, QWidget *control, bool &found,
             std::unique_ptr<TDragBaseObj> &target) {
        DetectTreeElement(sender, control, found, target);
      },
      {});
  listener_->OnEvent = [this](QObject *, TMessage &message) { HandleAppEvent(message); };
}

// The order matters. The listener is silenced first, so no event reaches a half-destroyed
// container. The popup goes before the views are detached, so a RemoveView call made meanwhile
// finds no popup to update. The detector is removed while the action list is still held.
TBaseCatContainer::~TBaseCatContainer() {
  listener_->OnEvent = {};
  popupTree_.reset();
  for (TBaseCatView *view : std::vector<TBaseCatView *>(views_)) view->SetCatalogContainer(nullptr);
  if (actionList_) {
    actionList_->Detectors().RemoveOwner(this);
    ReleaseExActionList(this);
  }
}

TImageList *TBaseCatContainer::Images() const {
  return images_.data();
}

void TBaseCatContainer::SetImageList(TImageList *images) {
  images_ = images;
}

void TBaseCatContainer::UseProgramImages() {
  SetImageList(GetResImageList());
  PickImageIndex = GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 2);
  SearchImageIndex = GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 1);
}

TBaseCatalogClient *TBaseCatContainer::CatalogClient() const {
  return client_.data();
}

void TBaseCatContainer::SetCatalogClient(TBaseCatalogClient *client) {
  client_ = client;
}

// A null view and one already registered are ignored, so a view is refreshed once per change.
void TBaseCatContainer::AddView(TBaseCatView *view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
    views_.push_back(view);
}

void TBaseCatContainer::RemoveView(TBaseCatView *view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
  // The popup must not keep pointing at a view that has left.
  if (popupTree_ && popupTree_->View() == view) popupTree_->SetView(nullptr);
}

void TBaseCatContainer::RefreshViews() {
  if (!client_) return;
  for (TBaseCatView *view : std::vector<TBaseCatView *>(views_)) view->Refresh();
}

// A view is refreshed at most once for the whole batch, and only if a record concerns a catalog it
// shows. A link counts for both its ends: one between catalogs 5 and 9 refreshes a view of either.
// Records of other types touch no view.
void TBaseCatContainer::ApplyStoreChanges(const TStoreCatalogClient::TApplyList &changes) {
  for (TBaseCatView *view : std::vector<TBaseCatView *>(views_)) {
    const TIntArray &active = view->ActiveCatalogIds();
    const bool touched = std::any_of(changes.begin(), changes.end(), [&](const auto *record) {
      if (const auto *element = dynamic_cast<const TElementStoreObject *>(record))
        return IntInArray(element->CatalogID, active);
      if (const auto *link = dynamic_cast<const TLinkStoreObject *>(record))
        return IntInArray(link->CatalogID1, active) || IntInArray(link->CatalogID2, active);
      return false;
    });
    if (touched) view->Refresh();
  }
}

// Newest first. The element is removed before it goes to the front, so opening it again moves it
// instead of listing it twice. Elements without a positive catalog ID are not kept.
void TBaseCatContainer::AddRecent(TBaseElement *element) {
  if (!element || element->GetCatalogID() <= 0) return;
  GuardBoundary("TBaseCatContainer.AddRecent", [&] {
    recent_.Remove(element);
    recent_.GetList().insert(recent_.GetList().begin(), element);
    const std::int32_t catalogID = element->GetCatalogID();
    int sameCatalog = 0;
    for (int i = 0; i < recent_.Count();) {
      // Counts only elements of the added one's catalog, from the newest on: the eleventh raises
      // the count to 11 and is deleted, while other catalogs' entries stay. After a deletion the
      // index stands still, because the next element has moved into its place.
      if (recent_.GetItem(i)->GetCatalogID() == catalogID && ++sameCatalog > kRecentPerCatalog) {
        recent_.Delete(i);
        continue;
      }
      ++i;
    }
  });
}

// A new favorite goes to the end of the list; adding one that is already there moves it to the
// front.
void TBaseCatContainer::AddFavorite(TBaseElement *element) {
  if (!element) return;
  GuardBoundary("TBaseCatContainer.AddFavorite", [&] {
    if (favorites_.IndexOf(element) < 0) {
      favorites_.Add(element);
      return;
    }
    favorites_.Remove(element);
    favorites_.GetList().insert(favorites_.GetList().begin(), element);
  });
}

void TBaseCatContainer::GetRecentRefText(QString &text) const {
  text = ElementListToRefText(recent_, QLatin1Char(','));
}

void TBaseCatContainer::GetFavoritesRefText(QString &text) const {
  text = ElementListToRefText(favorites_, QLatin1Char(','));
}

void TBaseCatContainer::SetRecentRefText(const QString &text) {
  // Checked before the list is cleared: without a client the references cannot be resolved, and
  // the old list stays.
  if (!client_) return;
  recent_.Clear();
  ParseElementRefs(*client_, text, recent_);
}

void TBaseCatContainer::SetFavoritesRefText(const QString &text) {
  if (!client_) return;
  favorites_.Clear();
  ParseElementRefs(*client_, text, favorites_);
}

// Brings the favorites into the order of edited and drops those that were shown but are no longer
// in edited; favorites that were not shown stay. Both lists are used up. With favorites and shown
// A, B, C and edited C, A: C moves to place 0, A to place 1, B is left in shown and is removed,
// which gives C, A.
void TBaseCatContainer::ApplyFavoritesEdit(TElementList &shown, TElementList &edited) {
  auto &items = favorites_.GetList();
  std::size_t position = 0;
  while (edited.Count() > 0) {
    TBaseElement *element = edited.GetItem(0);
    edited.Delete(0);
    const auto found = std::find(items.begin(), items.end(), element);
    const auto index = std::size_t(found - items.begin());
    if (found == items.end()) {
      items.insert(items.begin() + std::ptrdiff_t(std::min(position, items.size())), element);
    } else if (index < position) {
      // An earlier duplicate: it keeps its first place.
      position = index;
    } else {
      items.erase(found);
      items.insert(items.begin() + std::ptrdiff_t(std::min(position, items.size())), element);
    }
    // What remains in shown after the loop is what the edit took out.
    shown.Remove(element);
    ++position;
  }
  for (int i = 0; i < shown.Count(); ++i) favorites_.Remove(shown.GetItem(i));
  shown.Clear();
}

void TBaseCatContainer::EditFavorites(QObject *source) {
  if (TFavoritesEditor *editor = FavoritesEditorUp.Get(); editor && source)
    editor->EditFavorites(*this, source);
}

// Made on first demand and hidden. With create false this only asks, and gives null while there is
// no popup yet.
TPopupTreeView *TBaseCatContainer::PopupTree(bool create) {
  if (!popupTree_ && create) {
    popupTree_ = std::make_unique<TPopupTreeView>(this);
    popupTree_->hide();
  }
  return popupTree_.get();
}

int TBaseCatContainer::GetCatalogImageIndex(std::int32_t catalogID) const {
  const TBaseCatalog *catalog = client_ ? client_->GetCatalog(catalogID) : nullptr;
  return catalog ? catalog->ImageIndex() : -1;
}

// A user's picture is combined from layers, with the status choosing the image in it; other
// elements take their catalog's image, and command elements none (-1). The handler comes last, so
// it can replace any of these results, and it is called for a null element too.
int TBaseCatContainer::GetElementImageIndex(TBaseElement *element) {
  int index = -1;
  if (const auto *user = dynamic_cast<const TUserElement *>(element)) {
    TLayeredPicture picture;
    user->GetImageName(picture);
    index = GetResImageIndex(CombineLayeredPicture(picture), user->Status());
  } else if (element && element->Catalog() && !dynamic_cast<TCommandElement *>(element)) {
    index = GetCatalogImageIndex(element->GetCatalogID());
  }
  if (OnGetElementImage) OnGetElementImage(this, element, index);
  return index;
}

// An image set on the row itself wins. In the pick list the popup's view decides next, if it has a
// handler for it; otherwise the container's own rule holds. Without a row the index is left as it
// came.
void TBaseCatContainer::TreeGetImageIndex(const TTreeElementObject *row, bool inPickList,
                                          int &index) {
  if (!row) return;
  if (const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row); ex && ex->ImageIndex >= 0) {
    index = ex->ImageIndex;
    return;
  }
  TBaseCatView *view = inPickList && popupTree_ ? popupTree_->View() : nullptr;
  index = view && view->OnGetImageForElement ? view->GetElementImage(row->Element)
                                             : GetElementImageIndex(row->Element);
}

void TBaseCatContainer::TreeGetText(const TTreeElementObject *row, TVSTTextType kind,
                                    QString &text) {
  if (!row || !row->Element) return;
  const TBaseElement *element = row->Element;
  const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row);
  // Static text is the extra text beside the normal one: the caption for rows that ask for it,
  // empty for the others. The deleted mark belongs to the normal text only.
  if (kind == ttStatic) {
    text = ex && ex->StaticCaption ? element->GetCaption() : QString();
    return;
  }
  if (ex && ex->ShowPath)
    text = element->GetPathText(QStringLiteral("\\"));
  else if (ex && !ex->Caption.isEmpty())
    text = ex->Caption;
  else
    text = element->GetCaption();
  if (element->IsDeleted()) text += kDeletedMark;
}

// The first difference decides: lower sort value, then higher catalog weight, then higher
// priority, then caption. Plain rows have sort value 0, so they stand before an extended row with
// 1 and after one with -1. Rows without an element compare as equal once their sort values match.
int TBaseCatContainer::CompareCatalogRows(const TTreeElementObject *a,
                                          const TTreeElementObject *b) const {
  if (!a || !b) return 0;
  auto sortValue = [](const TTreeElementObject *row) {
    const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row);
    return ex ? ex->SortValue : 0;
  };
  if (const int sa = sortValue(a), sb = sortValue(b); sa != sb) return sa < sb ? -1 : 1;
  const TBaseElement *ea = a->Element;
  const TBaseElement *eb = b->Element;
  if (!ea || !eb) return 0;
  if (ea->Catalog() && eb->Catalog()) {
    const int wa = ea->Catalog()->TreeOrderWeight(), wb = eb->Catalog()->TreeOrderWeight();
    if (wa != wb) return wa > wb ? -1 : 1;
  }
  if (ea->Priority() != eb->Priority()) return ea->Priority() > eb->Priority() ? -1 : 1;
  // Built once, because a sort calls this for many pairs of rows.
  static const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(ea->GetCaption(), eb->GetCaption());
}

QString TBaseCatContainer::ShortenRowText(const TTreeElementObject *row,
                                          const QFontMetrics &metrics, int width,
                                          const QString &text) const {
  QString shortened = text;
  bool done = false;
  if (OnShortenText) OnShortenText(row, metrics, width, shortened, done);
  // Unless the handler sets done, its change to the text is dropped and the original text is
  // shortened below.
  if (done) return shortened;
  const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row);
  const TBaseElement *element = ex ? ex->Element : nullptr;
  if (ex && ex->ShowPath && element && element->GetTreeParent() &&
      !element->GetCaption().isEmpty() && metrics.horizontalAdvance(text) > width) {
    // The element's own name stays readable at the end of a long path.
    const QString caption = element->GetCaption();
    // The part before the caption. If the width is 100 and the caption takes 40, this head is cut
    // to 60 and the caption follows whole; a caption wider than the cell leaves the head no room.
    const QString head = text.left(std::max<qsizetype>(0, text.size() - caption.size()));
    return metrics.elidedText(head, Qt::ElideRight,
                              std::max(0, width - metrics.horizontalAdvance(caption))) +
           caption;
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

// Starts from the visible elements with no listed ancestor and walks down through their children.
// An unlisted element gets no row but is still walked through, so its listed descendants land
// under the nearest listed row above. With A listed, its child B not, and B's child C listed, C
// becomes a child row of A. In the outer loop C is passed over, because A is found among its
// ancestors.
void TBaseCatContainer::AddElementsToTree(TBaseCatView *, TTreeRowObjects &rows,
                                          const TElementList &elements,
                                          TTreeElementObject *parent) {
  std::unordered_set<const TBaseElement *> listed;
  for (int i = 0; i < elements.Count(); ++i) listed.insert(elements.GetItem(i));
  std::unordered_set<const TBaseElement *> expanded;
  std::unordered_set<const TBaseElement *> visited;
  // An element reached under one row by two paths (a user linked to his organisation and
  // to its section, the section not listed) is one row there.
  std::map<std::pair<const TTreeElementObject *, const TBaseElement *>, TTreeElementObject *> placed;

  // No ancestor of the element is listed; an element met twice within one check
  // (a loop, or two parents with a common ancestor) fails it.
  std::function<bool(const TBaseElement *)> noListedAncestor = [&](const TBaseElement *element) {
    // Also what ends the recursion when parents form a loop.
    if (!visited.insert(element).second) return false;
    for (int i = 0; i < element->ParentCount(); ++i) {
      const TBaseElement *p = element->GetParent(i);
      if (p && InList(listed, p)) return false;
    }
    for (int i = 0; i < element->ParentCount(); ++i) {
      const TBaseElement *p = element->GetParent(i);
      if (p && !noListedAncestor(p)) return false;
    }
    return true;
  };

  std::function<void(TBaseElement *, TTreeElementObject *, bool)> addEntry =
      [&](TBaseElement *element, TTreeElementObject *under, bool isListed) {
        TTreeElementObject *current = under;
        if (isListed) {
          TTreeElementObject *home = under;
          const auto *grouped = dynamic_cast<const TBaseElementCanBeeGrouped *>(element);
          // Grouping applies only if the element's direct group is listed. The chain is collected
          // from that group outwards, stopping at a repeat so that a loop of groups ends. It is
          // then laid out from the outermost in: for a group G1 inside G2 the rows are G2, G1,
          // then the element. Group rows already present are reused.
          if (grouped && grouped->Group() && InList(listed, grouped->Group())) {
            std::vector<TBaseElement *> chain;
            for (TBaseElement *group = grouped->Group();
                 group && std::find(chain.begin(), chain.end(), group) == chain.end();) {
              chain.push_back(group);
              const auto *up = dynamic_cast<const TBaseElementCanBeeGrouped *>(group);
              group = up ? up->Group() : nullptr;
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
              TTreeElementObject *groupRow = rows.FindChild(home, *it);
              home = groupRow ? groupRow : rows.Add(home, *it);
            }
          }
          // The key takes the row after grouping, so the same element may still have a row under
          // each of several parents.
          TTreeElementObject *&row = placed[{home, element}];
          if (!row) row = rows.Add(home, element);
          current = row;
        }
        // An element's children are walked once in the whole call. This stops loops among
        // children; an element with rows under two parents has its child rows under the one
        // reached first.
        if (element->ChildCount() > 0 && expanded.insert(element).second) {
          for (int i = 0; i < element->ChildCount(); ++i) {
            TBaseElement *child = element->GetChild(i);
            if (child) addEntry(child, current, InList(listed, child));
          }
        }
      };

  for (int i = 0; i < elements.Count(); ++i) {
    TBaseElement *element = elements.GetItem(i);
    if (!element) continue;
    // The check's memory covers one element only; ancestors seen for the previous one must not
    // fail this one.
    visited.clear();
    if (element->IsVisible() && noListedAncestor(element)) addEntry(element, parent, true);
  }
}

// A store change that carries its records refreshes only the views concerned, one without them
// refreshes all. A state change is handled for the users' catalog alone: LParam is the user's ID,
// and 0 names no single user, so the views get a null element. Without a client an ID cannot be
// looked up and the event is dropped.
void TBaseCatContainer::HandleAppEvent(TMessage &message) {
  if (message.Msg == evCatalogStoreChanged) {
    if (const auto *records = message.Data.As<const TStoreCatalogClient::TApplyList>())
      ApplyStoreChanges(*records);
    else
      RefreshViews();
    return;
  }
  if (message.Msg != evElementStateChanged || message.WParam != cidUsers) return;
  TBaseElement *element = nullptr;
  if (message.LParam != 0) {
    if (!client_) return;
    element = client_->FindElement(std::int32_t(message.LParam), cidUsers);
  }
  GuardBoundary("TBaseCatContainer.HandleAppEvent", [&] {
    // A hidden popup is left alone.
    if (popupTree_ && popupTree_->isVisible()) popupTree_->RefreshRows(this, element, cidUsers);
  });
  for (TBaseCatView *view : std::vector<TBaseCatView *>(views_))
    GuardBoundary("TBaseCatContainer.HandleAppEvent",
                  [&] { view->RepaintElement(this, element, cidUsers); });
}

void TBaseCatContainer::DetectTreeElement(QObject *, QWidget *control, bool &found,
                                          std::unique_ptr<TDragBaseObj> &target) {
  auto *tree = qobject_cast<TExVSTree *>(control);
  // When the asking control is not such a tree, the one with the keyboard focus is tried.
  if (!tree) tree = qobject_cast<TExVSTree *>(QApplication::focusWidget());
  if (!tree) return;
  // Gives null for a tree that keeps other objects in its nodes, so found and target stay
  // untouched there.
  const TTreeElementObject *row = GetTreeElementObject(tree, tree->FocusedNode());
  if (!row || !row->Element) return;
  found = true;
  // A target that is already there is filled in rather than replaced.
  if (!target) target = std::make_unique<TDragBaseObj>(this);
  target->Text = row->Element->GetCaption();
  target->SetMainObject(row->Element);
}
