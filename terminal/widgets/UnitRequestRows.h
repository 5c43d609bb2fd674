// TRequestRowsModel and TRequestRowDelegate: the rows of one request grid and how they
// are drawn. A row is a pointer to one of the terminal's requests (the terminal owns
// them); the model never copies a request, it asks the terminal for every cell's text,
// hint and sort order. The delegate colours rows by the request's basis and the age
// column by the request's age.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/UnitColorNotation.h"
#include "terminal/UnitTerminalView.h"

class TBaseRequest;
class TBaseTerminal;
class TBasisElement;

// The identities of dragged requests: "server id:number" lines.
inline constexpr char kRequestRefsMimeType[] = "application/x-ovant-request-refs";

// The request of a row, as a quintptr.
inline constexpr int kRequestRole = Qt::UserRole + 1;

// The age band of a request started at the UTC time, seen at now (UTC seconds): the
// options' 1, 2, 4 or 8 hour colour, none past 8.1 hours.
std::optional<TColor> GetAgeColor(const TBaseTerminal &terminal, std::int64_t utcTime,
                                  std::int64_t utcNow);

// The basis elements named by the request's tags, in their order.
std::vector<TBasisElement *> RequestBases(TBaseTerminal &terminal, const TBaseRequest &request);

class TRequestRowsModel : public QAbstractTableModel {
 public:
  explicit TRequestRowsModel(TBaseTerminal &terminal, QObject *parent = nullptr);

  TBaseTerminal &Terminal() const { return terminal_; }
  void SetColumns(const std::vector<TRequestColumnDef> &columns);
  const std::vector<TRequestColumnDef> &Columns() const { return columns_; }

  // The rows anew, sorted by the current sort.
  void SetRows(std::vector<TBaseRequest *> rows);
  const std::vector<TBaseRequest *> &Rows() const { return rows_; }
  TBaseRequest *Request(int row) const;
  // -1 when not shown.
  int RowOf(const TBaseRequest *request) const;
  bool Contains(const TBaseRequest *request) const { return RowOf(request) >= 0; }
  // New rows, each put where the current sort wants it.
  void AddRows(std::vector<TBaseRequest *> requests);
  void RemoveRow(int row);
  void RepaintRow(int row);
  void RepaintAll();

  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }
  // Sorts the rows; selection and focus follow their requests. A column outside the
  // columns keeps the rows in their order.
  void sort(int column, Qt::SortOrder order) override;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  // A drag of rows carries the requests' identities, the elements they name (author, his
  // organisation, product, tags) as element references, and the rows' texts.
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;

 private:
  // Whether a sorts before b under the current sort; a stable order for equal ones.
  bool Before(const TBaseRequest *a, const TBaseRequest *b) const;
  bool Sorted() const { return sortColumn_ >= 0 && sortColumn_ < int(columns_.size()); }
  void SortRows();
  // The rows sorted by the column's texts, read once each; false (rows untouched) where
  // that order is not the terminal's.
  bool SortByTexts();
  // Runs the reordering of the rows between the layout signals.
  void Reorder(const std::function<void()> &reorder);
  void IndexRows() const;

  TBaseTerminal &terminal_;
  std::vector<TRequestColumnDef> columns_;
  std::vector<TBaseRequest *> rows_;  // the terminal's requests, not owned
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  // Request to row; rebuilt on first use after the rows moved.
  mutable QHash<const TBaseRequest *, int> rowIndex_;
  mutable bool rowIndexValid_ = false;
  // Per column: the texts' order may still be the terminal's (none found otherwise yet).
  std::vector<bool> textOrder_;
};

class TRequestRowDelegate : public QStyledItemDelegate {
 public:
  explicit TRequestRowDelegate(TBaseTerminal &terminal, QObject *parent = nullptr);

  // UTC seconds now; the terminal's clock unless set.
  std::function<std::int64_t()> Clock;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  // Rows of 17 pixels, or of the font's height where that is taller.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override;

  // What a cell is drawn with; exposed so that the look can be checked without pixels.
  struct TCellLook {
    std::optional<QColor> Background;  // none: the view's own
    std::optional<QColor> TextColor;
    QFont Font;
  };
  TCellLook CellLook(const QStyleOptionViewItem &option, const QModelIndex &index) const;

 private:
  TBaseTerminal &terminal_;
};
