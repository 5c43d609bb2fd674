// TViewArea: one grid of a request view, the buy or the sale grid of a window. It fills
// its rows with the terminal's requests of the view's kind and its side, lets the view's
// filters thin them, keeps the focused request and the newest row in sight across
// refreshes and changes, and writes and reads its column layout and sort as text. It owns
// its row model, its delegate and its filter group; the tree is the frame's.
//
//   idle --BeginUpdate--> locked (refreshes only counted)
//   locked --the EndUpdate that brings the lock to 0--> one Refresh when any was counted
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "terminal/UnitTerminalView.h"

class QTreeView;
class TBaseFilter;
class TBaseRequest;
class TBaseTerminal;
class TCustomView;
class TGroupOfFilters;
class TRequestRowDelegate;
class TRequestRowsModel;

// Area sides, and the prefixes of their lines in saved texts.
inline constexpr std::uint8_t kAreaBuy = 0;
inline constexpr std::uint8_t kAreaSale = 1;
inline constexpr std::uint8_t kAreaNone = 2;
QString AreaPrefix(std::uint8_t side);

// The cell kinds of a double-click that the area hands on (the terminal's GetCellKind).
inline constexpr int kCellElement = 2;
inline constexpr int kCellNote = 5;
inline constexpr int kCellCalculation = 6;
inline constexpr int kCellComment = 8;

class TViewArea : public QObject {
 public:
  TViewArea(TCustomView &view, QTreeView *tree, std::uint8_t side);
  ~TViewArea() override;

  TCustomView &View() const { return view_; }
  TBaseTerminal &Terminal() const;
  QTreeView *Tree() const { return tree_; }
  TRequestRowsModel &Rows() const { return *model_; }
  TRequestRowDelegate &Delegate() const { return *delegate_; }
  std::uint8_t Side() const { return side_; }
  QString Prefix() const { return AreaPrefix(side_); }

  QString SheetName = QStringLiteral("UNKNOWN");
  QString Title = QStringLiteral("UNKNOWN");
  // Takes part in display and export.
  bool Shown = true;

  // The kind's columns; the grid is sorted by the column in that direction.
  void SetupColumns(const std::vector<TRequestColumnDef> &columns, int sortColumn,
                    bool sortDescending);
  int ColumnCount() const;
  int SortColumn() const;
  bool SortDescending() const;
  void SortBy(int column, bool descending);
  // The header's click: the sort column turns its direction, another column becomes the
  // sort column in the same direction.
  void HeaderClicked(int column);
  bool ColumnVisible(int column) const;
  void SetColumnVisible(int column, bool visible);
  // The width a column has, or had before it was hidden.
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  int ColumnPosition(int column) const;
  void SetColumnPosition(int column, int position);

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  void Refresh();
  // The view's filters applied in place; the left-out one is skipped (none: all).
  void FilterRequests(std::vector<TBaseRequest *> &list, const TBaseFilter *leftOut) const;
  void SetRows(std::vector<TBaseRequest *> list);
  // Changed requests of the area's side: gone ones leave, new ones come, shown ones are
  // repainted.
  void UpdateRows(const std::vector<TBaseRequest *> &changed);
  void RemoveRequest(TBaseRequest *request);
  void RepaintRequest(TBaseRequest *request);
  void Repaint();

  TBaseRequest *FocusedRequest() const;
  // In row order.
  std::vector<TBaseRequest *> SelectedRequests() const;
  // Focuses and selects the request's row; false when not shown.
  bool FocusRequest(TBaseRequest *request);

  // The newest row: the last one while sorted by the date column ascending.
  void RememberNewestVisible();
  void ScrollToNewestIfRemembered();
  void MarkNewest() { tail_ = true; }
  bool NewestRemembered() const { return tail_; }

  // Four lines: COLCOUNT, WIDTH, VISIBLE and POSITION after the prefix.
  void SaveColumnLayout(QStringList &lines) const;
  void LoadColumnLayout(const QString &text);
  // Prefix + "Sorting=col;dir;count;" unless sorted in the terminal's default way.
  void SaveSortState(QStringList &lines) const;
  // True when the name was the area's sorting line (whatever its value held).
  bool LoadSortState(const QString &name, const QString &value);
  bool SortedByDefault() const;

  TGroupOfFilters *FilterGroup() const { return filterGroup_.get(); }
  void SetFilterGroup(std::unique_ptr<TGroupOfFilters> group);
  void CopyFiltersTo(TViewArea &other);

  // The double-click on a row's cell.
  void RowDoubleClicked(int row, int column);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void RestoreFocus(TBaseRequest *remembered);
  void ApplySortToHeader();
  // Once, when the first rows come (shown or arriving) and no saved layout gave the widths: each shown column
  // grows to the widest of its caption and its rows' texts (a sample of them), up to a
  // bound, so that the market's names are not cut at the kind's default widths.
  void FitColumnsToRows();

  TCustomView &view_;
  QPointer<QTreeView> tree_;  // the frame's
  std::uint8_t side_;
  std::unique_ptr<TRequestRowsModel> model_;
  std::unique_ptr<TRequestRowDelegate> delegate_;
  std::unique_ptr<TGroupOfFilters> filterGroup_;
  std::vector<int> hiddenWidths_;  // the width each column had when it was hidden
  int updateCount_ = 0;
  int pendingRefreshes_ = 0;
  bool tail_ = true;
  bool widthsSettled_ = false;  // fitted to the rows, or given by a saved layout
};
