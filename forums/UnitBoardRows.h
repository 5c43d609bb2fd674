// The rows of the board view: the statement its filters make, and an item model over it
// that reads the keys of the matching notices once at a reload and a row's fields only
// when the row is first needed (painted, acted on), so that opening a board of many
// notices costs its keys and the rows on screen. Rows stored by later passes join at the
// newest end without a reload; deletions mark their rows.
#pragma once

#include "core/base/UnitDbBridges.h"
#include "forums/UnitForumRecords.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class TADOSimpleBridge;
class TUserElement;

// A grid row. Flags: bit 0 unread, bit 1 deleted by the author, bit 2 important.
inline constexpr std::uint8_t kFvbUnread = 1;
inline constexpr std::uint8_t kFvbDeleted = 2;
inline constexpr std::uint8_t kFvbImportant = 4;
struct TFVBRec {
  std::uint8_t Flags = 0;
  std::uint8_t Added = 0;  // came after the last full reload
  std::uint16_t ServerId = 0;
  std::uint16_t RootServerId = 0;
  std::uint16_t ParentServerId = 0;
  std::int32_t Number = 0;
  std::int32_t RootNumber = 0;
  std::int32_t ParentNumber = 0;
  std::int32_t Posted = 0;
  std::int32_t AuthorId = 0;
  TUserElement *Author = nullptr;  // owned by the users catalog
  QString Subject;                 // a live thread start's only
  QString Preview;

  bool Unread() const { return Flags & kFvbUnread; }
  bool Deleted() const { return Flags & kFvbDeleted; }
  bool Important() const { return Flags & kFvbImportant; }
  TNoticePoint Id() const { return {ServerId, Number}; }
  TNoticePoint Root() const { return {RootServerId, RootNumber}; }
  // A thread start keeps no root of its own: it is its thread's root.
  TNoticePoint ThreadRoot() const { return RootServerId == 0 && RootNumber == 0 ? Id() : Root(); }
};

inline constexpr int kFvbColumnCount = 7;
inline constexpr int kFvbColImportance = 0;
inline constexpr int kFvbColStatus = 1;
inline constexpr int kFvbColTime = 2;
inline constexpr int kFvbColDate = 3;
inline constexpr int kFvbColAuthor = 4;
inline constexpr int kFvbColOrganization = 5;
inline constexpr int kFvbColNotice = 6;
// The preview's second text of column 6.
inline constexpr int kFvbPreviewRole = Qt::UserRole + 1;
inline constexpr int kFvbPreviewLength = 200;

// What the grid shows: one forum, and the toolbar's filters.
struct TBoardFilters {
  std::int32_t ForumId = 0;
  std::optional<TNoticePoint> Thread;  // "Показать ветку" down: only this root
  bool ShowDeleted = false;
  bool SearchOn = false;
  QString Search;
  bool AuthorOn = false;
  std::vector<std::int32_t> AuthorIds;  // the author's users; none matches nobody
  int SortColumn = kFvbColDate;
  bool NewestFirst = false;
};

enum class TBoardOmit { None, Search, Thread, Deleted, Author };

struct TBoardSql {
  QString Conditions;
  QString Order;
  TSqlParams Params;
  // "SELECT <columns> FROM FORUM_MESGLIST WHERE ... ORDER BY ...".
  QString Statement(const QString &columns) const;
};
// The filters' statement; rows after lowestIncrement only when it is above 0. The search
// text is bound as a LIKE pattern that matches it literally.
TBoardSql BuildBoardQuery(const TBoardFilters &filters, std::int32_t lowestIncrement = 0,
                          TBoardOmit omit = TBoardOmit::None);

class TBoardRowsModel : public QAbstractTableModel {
 public:
  explicit TBoardRowsModel(QObject *parent = nullptr);
  ~TBoardRowsModel() override;

  // Not owned; none empties the grid.
  void SetDatabase(TADOSimpleBridge *database);
  TADOSimpleBridge *Database() const { return database_; }
  void SetOwnUserId(std::int32_t id) { ownUserId_ = id; }
  std::int32_t OwnUserId() const { return ownUserId_; }
  // The plain one-line preview of a body (the BBCode reader lives with the windows).
  std::function<QString(const QString &body)> MakePreview;

  // Reads the keys of the filters' rows; their count, or -1 when the statement failed
  // (then the grid is empty and LastError says why).
  int Reload(const TBoardFilters &filters);
  void Clear();
  const TBoardFilters &Filters() const { return filters_; }
  QString LastError() const { return lastError_; }

  // The rows stored since the reload or the last call, at the newest end; how many.
  int AddNewRows();
  // Marks the deleted notices' rows; a row stays when keep answers true for it, else it
  // goes. Answers the rows that went.
  int ApplyDeletions(const std::vector<TNoticePoint> &deleted,
                     const std::function<bool(const TFVBRec &)> &keep);

  // The row's fields, read on first need.
  const TFVBRec &Record(int row) const;
  TFVBRec &RecordForChange(int row);
  bool IsLoaded(int row) const;
  int LoadedCount() const { return int(loaded_.size()); }
  int FindRow(TNoticePoint id) const;
  TNoticePoint KeyAt(int row) const { return keys_.at(std::size_t(row)); }
  std::int32_t MaxIncrement() const { return maxIncrement_; }
  void RefreshRow(int row);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  static std::uint64_t Key(TNoticePoint id) {
    return (std::uint64_t(std::uint32_t(id.ServerId)) << 32) | std::uint32_t(id.Number);
  }

 private:
  TFVBRec Load(TNoticePoint id) const;

  TADOSimpleBridge *database_ = nullptr;  // not owned
  TBoardFilters filters_;
  std::vector<TNoticePoint> keys_;  // grid order
  mutable std::unordered_map<std::uint64_t, TFVBRec> loaded_;
  mutable TUserElement *lastAuthor_ = nullptr;
  std::int32_t maxIncrement_ = 0;
  std::int32_t ownUserId_ = 0;
  mutable QString lastError_;
};
