/*
 * Decides which extra rows surround the elements of a drop-down list and computes the list's
 * width, place and height. PreparePickListRows either adds just an edit command, for favourites,
 * or adds head rows, a notice for an empty filtered list and a group of recent elements. An
 * element can so have several rows, and the returned extras let IsElementRow tell the extra ones
 * from the ordinary one. The geometry functions work on plain numbers and touch no control.
 */
#include "catalogs/UnitPickListRows.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"

#include <algorithm>

// A null parent makes a top-level row. The sort value is just stored here; the order takes effect
// when the rows are sorted.
TTreeElementObjectEx *AddPopupTreeNode(TTreeRowObjects &rows, TTreeElementObject *parent,
                                       TBaseElement *element, std::int32_t sortValue) {
  auto *row = rows.Add<TTreeElementObjectEx>(parent, element);
  row->SortValue = sortValue;
  return row;
}

namespace {

void AddHeadRows(const TPickListRequest &request, TTreeRowObjects &rows, const TElementList &list,
                 TPickListExtras &extras) {
  TBaseCatalogClient *client = request.Container->CatalogClient();
  // The current user is resolved before being asked for; without a client or a user there are no
  // head rows.
  if (request.HeadRows == 0 || !client || !client->ResolveCurrentUser()) return;
  auto *user = dynamic_cast<TUserElement *>(client->GetCurrentUser());
  if (!user) return;
  TTreeElementObjectEx *last = nullptr;
  // An element becomes a head row only if its flag is set, it exists and it is in the list, so
  // elements missing from the list are not offered here either.
  auto add = [&](std::uint8_t flag, TBaseElement *element, std::int32_t sortValue) {
    if ((request.HeadRows & flag) && element && list.IndexOf(element) >= 0) {
      last = AddPopupTreeNode(rows, nullptr, element, sortValue);
      extras.HeadRows.push_back(last);
    }
  };
  add(kHeadRowUser, user, -92);
  add(kHeadRowSection, user->GetSection(), -91);
  if (user->HasOrganization()) {
    TBaseElement *organization = user->GetOrganization();
    add(kHeadRowOrganization, organization, -90);
    TBaseElement *region = organization->GetTreeParent();
    // The organisation's tree parent may belong to another catalog, and only a parent from the
    // regions catalog counts.
    if (region && region->GetCatalogID() == cidRegions) add(kHeadRowRegion, region, -89);
  }
  if (last && list.Count() > 0) last->SeparatorBelow = true;
}

TTreeElementObjectEx *AddRecentRows(const TPickListRequest &request, TTreeRowObjects &rows,
                                    const TElementList &list) {
  TBaseCatContainer &container = *request.Container;
  TTreeElementObjectEx *group = nullptr;
  TTreeElementObjectEx *last = nullptr;
  int added = 0;
  for (int i = 0; i < container.Recent().Count() && added < kMaxRecentRows; ++i) {
    TBaseElement *element = container.Recent().GetItem(i);
    // Recent elements missing from the list are skipped without using up the limit of ten.
    if (list.IndexOf(element) < 0) continue;
    // The group is made with its first child, so it is never empty; without any child the function
    // returns null.
    if (!group) group = AddPopupTreeNode(rows, nullptr, container.RecentGroup(), -50);
    // The values run from -19 for the first child to -10 for the tenth, keeping the order of the
    // recent list.
    last = AddPopupTreeNode(rows, group, element, -19 + added);
    last->ShowPath = request.ShowRecentPath;
    ++added;
  }
  if (last) last->SeparatorBelow = true;
  return group;
}

}  // namespace

TPickListExtras PreparePickListRows(const TPickListRequest &request, TTreeRowObjects &rows,
                                    const TElementList &list) {
  TPickListExtras extras;
  if (!request.Container) return extras;
  // The favourites themselves are added by AddFavoriteRows, not here.
  if (request.FromFavorites) {
    if (request.OwnShowEditCommand) {
      auto *edit = AddPopupTreeNode(rows, nullptr, request.Container->EditCommand(), -100);
      edit->SeparatorBelow = list.Count() > 0;
    }
    return extras;
  }
  AddHeadRows(request, rows, list, extras);
  // With an empty list neither head nor recent rows pass their list check, so this disabled notice
  // stands alone.
  if (list.Count() == 0 && request.HasFilter) {
    auto *none = AddPopupTreeNode(rows, nullptr, request.Container->NoElementsRow(), 1000);
    none->Enabled = false;
  }
  extras.RecentGroup = AddRecentRows(request, rows, list);
  return extras;
}

void AddFavoriteRows(TTreeRowObjects &rows, const TElementList &list) {
  const int count = list.Count();
  // Three favourites get -3, -2 and -1, which preserves their stored order under an ascending
  // sort.
  for (int i = 0; i < count; ++i) AddPopupTreeNode(rows, nullptr, list.GetItem(i), i - count);
}

// Head rows are recognised by row pointer and recent ones by their owner, because their elements
// also have ordinary rows.
bool IsElementRow(const TTreeElementObject *row, const TPickListExtras &extras) {
  if (!row || !row->Element || dynamic_cast<const TCommandElement *>(row->Element)) return false;
  if (extras.RecentGroup && row->Owner == extras.RecentGroup) return false;
  return std::find(extras.HeadRows.begin(), extras.HeadRows.end(), row) == extras.HeadRows.end();
}

// For a view 200 wide the result lies between 170 and 400: a needed 100 gives 170, a needed 500
// gives 400.
int FitPickListWidth(int neededWidth, int viewWidth) {
  return std::min(std::max(neededWidth, viewWidth - 30), 2 * viewWidth);
}

QPoint PlacePickList(const QRect &viewOnScreen, int clientPanelHeight, int buttonRightInView,
                     int listWidth, const QRect &monitor) {
  int x = viewOnScreen.left();
  const int y = viewOnScreen.top() + clientPanelHeight;
  // A list too narrow to reach the button moves right until the right edges meet: view left 100,
  // button right 250 and width 200 give x = 150.
  if (listWidth < buttonRightInView) x += buttonRightInView - listWidth;
  x = std::min(x, monitor.left() + monitor.width() - listWidth);
  // The left limit is applied last, so a list wider than the monitor starts at the monitor's left
  // edge.
  x = std::max(x, monitor.left());
  return {x, y};
}

// With 20-pixel rows, 20 shown of 30 and a frame of 2, the height is 402. From top 800 on a screen
// ending at 1080 it is cut to 280, and a top below the screen's end gives 0.
int PickListHeight(int rowHeight, int dropDownCount, int allRowsHeight, int frame, int top,
                   int screenBottom) {
  const int height = std::min(rowHeight * dropDownCount, allRowsHeight) + frame;
  return top + height > screenBottom ? std::max(0, screenBottom - top) : height;
}
