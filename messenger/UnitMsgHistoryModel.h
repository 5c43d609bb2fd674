// TMsgHistoryModel: the rows of the message history view as an item model. It holds only
// the pages read so far, a contiguous stretch of the current query's order, and reads the
// next page when the view scrolls to either end; new messages join at the newest end.
#pragma once

#include "messenger/UnitMsgHistoryQuery.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class TUserElement;

// One grid row.
struct TFVMRec {
  std::uint8_t Direction = 0;
  bool Loaded = false;
  std::uint16_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t Date = 0;
  TUserElement *User = nullptr;  // owned by the users catalog
  std::int32_t UserId = 0;
  QString Preview;
  // The sort key of the row, kept for paging on from it.
  QString SortText;

  bool Outgoing() const { return Direction == kMsgOutgoing; }
};

inline constexpr int kFvmColumnCount = 6;
// The tint of a young message's time cell; none for an older one.
inline constexpr int kFvmAgeColorRole = Qt::UserRole + 1;
inline constexpr int kFvmPreviewLength = 200;
inline constexpr char kFvmOwnMessageHint[] = "сообщение от Вас";

// The texts of a row's cells, as the grid shows them.
QString FvmCellText(const TFVMRec &rec, int column);
// One exported line: "time sender > recipient: text".
QString FvmExportLine(const TFVMRec &rec, const QString &ownCaption, const QString &content,
                      const QDateTime &now);

class TMsgHistoryModel : public QAbstractTableModel {
 public:
  explicit TMsgHistoryModel(QObject *parent = nullptr);
  ~TMsgHistoryModel() override;

  // Rows come from the database until Close; not owned.
  void Open(TADOSimpleBridge &database);
  void Close();
  bool IsOpen() const { return query_ != nullptr; }
  TMsgHistoryQuery *Query() const { return query_.get(); }
  void SetPageSize(int rows) { pageSize_ = std::max(rows, 1); }
  int PageSize() const { return pageSize_; }
  // Newest first puts the newest row at the top; otherwise at the bottom.
  void SetNewestAtEnd(bool atEnd) { newestAtEnd_ = atEnd; }

  // A fresh first page at the newest end, or around the row of the keys when the filters
  // still show it; the row of the keys, or -1.
  int Reload(std::optional<std::pair<std::int32_t, std::int32_t>> around = std::nullopt);
  void Clear();
  // Reads the page before the first row held; how many rows came.
  int FetchFront();
  bool CanFetchFront() const { return moreBefore_; }
  // Rows newer than the newest one held; how many came.
  int AddNewRows();

  const TFVMRec &Record(int row) const { return rows_.at(std::size_t(row)); }
  int FindRow(std::int32_t serverId, std::int32_t number) const;
  void RemoveRowAt(int row);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex &parent) const override;
  void fetchMore(const QModelIndex &parent) override;

 private:
  TFVMRec MakeRecord(const TMsgRow &row);
  TMsgRow KeyRow(const TFVMRec &rec) const;
  std::vector<TMsgRow> Fetch(const TFVMRec *from, bool backward) const;
  void ResetMark();

  std::unique_ptr<TMsgHistoryQuery> query_;
  std::deque<TFVMRec> rows_;
  bool moreBefore_ = false;
  bool moreAfter_ = false;
  bool newestAtEnd_ = true;
  int pageSize_ = 200;
  TMsgRowsMark mark_;               // the newest rows held, for the arrivals
  TUserElement *lastUser_ = nullptr;  // the last lookup, rows often repeat a user
};
