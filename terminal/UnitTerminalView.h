// TTerminalView: what the terminal model tells the request views that register with it.
// The views (windows) implement it; the model calls it on the GUI thread only, in the
// order the views registered.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TBaseRequest;

// The kinds of request view; the archive shows the deleted requests.
inline constexpr std::uint8_t kViewKindArchive = 2;

// One column of a request grid as the kind defines it; a view with grids makes its columns
// from these when it registers.
struct TRequestColumnDef {
  QString Caption;
  QString Hint;  // the caption where empty
  int Width = 60;
  bool RightAligned = false;
  bool Shown = true;
};

class TTerminalView {
 public:
  virtual ~TTerminalView() = default;

  virtual std::uint8_t ViewKind() const = 0;
  virtual void SetSaleAreaOnTop(bool on) = 0;
  // Everything may have changed: build the rows anew.
  virtual void Refresh() = 0;
  virtual void RepaintRequests() = 0;
  // The request is about to be freed: drop every reference to it.
  virtual void RequestRemoved(TBaseRequest *request) = 0;
  virtual void RequestChanged(TBaseRequest *request) = 0;
  // Requests added or changed since the last notice.
  virtual void RequestsChanged(const std::vector<TBaseRequest *> &requests) = 0;
  virtual void ScrollToNewest() = 0;
  // The kind's columns for each of the view's grids, with the sort it starts with. Views
  // without grids ignore it.
  virtual void SetupColumns(const std::vector<TRequestColumnDef> &columns, int sortColumn,
                            bool sortDescending) {
    (void)columns;
    (void)sortColumn;
    (void)sortDescending;
  }
};
