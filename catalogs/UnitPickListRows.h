// The rows and the place of an element-picker view's drop-down pick list, decided
// without the list's control: the head rows (the user, the section, the organisation,
// its region), the recent group, the command rows, the favourites in their stored
// order, and where the list opens and how tall it is.
#pragma once

#include "catalogs/UnitTreeElementObject.h"

#include <QRect>

#include <cstdint>
#include <vector>

class TBaseCatContainer;
class TElementList;

// Head-row flags of a view.
inline constexpr std::uint8_t kHeadRowUser = 1;
inline constexpr std::uint8_t kHeadRowSection = 2;
inline constexpr std::uint8_t kHeadRowOrganization = 4;
inline constexpr std::uint8_t kHeadRowRegion = 8;

inline constexpr int kMaxRecentRows = 10;

struct TPickListRequest {
  TBaseCatContainer *Container = nullptr;
  bool FromFavorites = false;  // opened from the favourites button
  std::uint8_t HeadRows = 0;
  bool ShowRecentPath = false;
  bool OwnShowEditCommand = true;
  bool HasFilter = false;  // the view filters its pick list
};

TTreeElementObjectEx *AddPopupTreeNode(TTreeRowObjects &rows, TTreeElementObject *parent,
                                       TBaseElement *element, std::int32_t sortValue);
// The rows the base adds around the listed elements.
struct TPickListExtras {
  TTreeElementObjectEx *RecentGroup = nullptr;
  std::vector<const TTreeElementObject *> HeadRows;
};

TPickListExtras PreparePickListRows(const TPickListRequest &request, TTreeRowObjects &rows,
                                    const TElementList &list);
// The favourites as top-level rows in list order, after any command row.
void AddFavoriteRows(TTreeRowObjects &rows, const TElementList &list);
// Head, recent and command rows are not where a selected element is shown.
bool IsElementRow(const TTreeElementObject *row, const TPickListExtras &extras);

// The list's width for the width its rows need: at least the view's less 30, at most
// twice the view's.
int FitPickListWidth(int neededWidth, int viewWidth);
// Where the list opens: under the view's client panel, its right edge at least at the
// right edge of its button, inside the monitor.
QPoint PlacePickList(const QRect &viewOnScreen, int clientPanelHeight, int buttonRightInView,
                     int listWidth, const QRect &monitor);
// min(rows shown before scrolling, all rows) plus the frame (both edges together), ending
// at the screen's bottom when it would pass it.
int PickListHeight(int rowHeight, int dropDownCount, int allRowsHeight, int frame, int top,
                   int screenBottom);
