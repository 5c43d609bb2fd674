// TMsgHistoryQuery: the statements of the message history view over MSGS. It turns the
// view's filters and sort into bound SQL and reads the rows page by page along the sort
// key, so that the view never holds the table; rows that are deleted (6 and up) never come.
#pragma once

#include "messenger/UnitMsgController.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

class TADOSimpleBridge;
using TSqlParams = QList<QVariant>;

// The grid columns the statements sort on.
inline constexpr int kFvmSortDate = 2;
inline constexpr int kFvmSortUser = 3;
inline constexpr int kFvmSortContent = 5;

struct TMsgHistoryFilter {
  // Users whose rows are shown; nullopt shows every user, an empty list nobody.
  std::optional<std::vector<std::int32_t>> UserIds;
  // Matched literally anywhere in the text; empty for no search.
  QString SearchText;
};

class TMsgHistoryQuery {
 public:
  explicit TMsgHistoryQuery(TADOSimpleBridge &database) : database_(database) {}

  void SetFilter(TMsgHistoryFilter filter) { filter_ = std::move(filter); }
  const TMsgHistoryFilter &Filter() const { return filter_; }
  // Column 2, 3 or 5; any other column sorts on the date.
  void SetSort(int column, bool descending);
  int SortColumn() const { return sortColumn_; }
  bool Descending() const { return descending_; }

  // Up to limit rows that come after the row (before it when backward) in the sort
  // order; without a row from the start (the end). Always in the sort order.
  std::vector<TMsgRow> FetchPage(const TMsgRow *after, bool backward, int limit) const;
  // The row with these keys when the filters show it.
  std::optional<TMsgRow> FetchOne(std::int32_t serverId, std::int32_t number) const;
  // Rows dated at or after the date, oldest first, under the filters.
  std::vector<TMsgRow> FetchSince(std::int32_t date) const;
  // The users that have rows under the search filter alone.
  std::vector<std::int32_t> DistinctUsers() const;

 private:
  // " WHERE ..." with its values appended to params.
  QString WhereClause(TSqlParams &params, bool withUsers) const;
  std::vector<TMsgRow> Select(const QString &sql, const TSqlParams &params) const;

  TADOSimpleBridge &database_;
  TMsgHistoryFilter filter_;
  int sortColumn_ = kFvmSortDate;
  bool descending_ = false;
};
