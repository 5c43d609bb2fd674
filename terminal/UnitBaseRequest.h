// TBaseRequest: one buy or sell request of the market, identified by server id and
// number, with its status in the life cycle below; and the texts the views show for a
// request's number, lifetime and status. The terminal owns its requests; the kind of
// market adds its own fields (content, prices, regions) in a subclass.
//
// Status life cycle (codes 1, 3, 5 and 7 are known to the texts and checks, but nothing
// sets them):
//
//   arrives / own send confirmed --> 2 Active --user withdraws, prolongs, changes
//                                      |  ^       (once the job is queued)--> 4 ToDelete
//                                      |  +-------- RestoreRequest (4 or 7) ---------+
//        lifetime over, or withdrawal  |
//        from the author's side        v
//                                    6 Deleted --DeleteRequests, PurgeDeleted--> removed
//   templates of PostRequest: 0 Saved (never in the model); own 0 or 3: removed locally
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "core/base/UnitDbBridges.h"

class TBaseElement;
class TBaseTerminal;
class TBridgeSelect;
class TOvantMsgStream;
class TUserElement;
struct MsgRef;

inline constexpr std::int32_t rsSaved = 0;
inline constexpr std::int32_t rsSending = 1;
inline constexpr std::int32_t rsActive = 2;
inline constexpr std::int32_t rsSendFailed = 3;
inline constexpr std::int32_t rsToDelete = 4;
inline constexpr std::int32_t rsDeleteSending = 5;
inline constexpr std::int32_t rsDeleted = 6;
inline constexpr std::int32_t rsDeleteFailed = 7;

inline constexpr std::uint8_t opBuy = 0;
inline constexpr std::uint8_t opSale = 1;
inline constexpr std::uint8_t opUnspecified = 2;

// The server letter and the number, a dash after its first three digits: "Л12", "B456-7".
QString GetNumberText(std::int32_t serverId, std::int32_t number);
// Whole days of the lifetime in words: "Сегодня", "Неделя", "Месяц", "21 день", "12 дней".
QString LifetimeText(std::int32_t seconds);
// The status tooltip of an own request; empty outside 0 to 7.
QString StatusCaption(std::int32_t status);
// Both belong to one real organisation: the users catalog's stand-in organisation of
// people without one makes nobody a colleague.
bool AreColleagues(const TUserElement *a, const TUserElement *b);

class TBaseRequest {
 public:
  explicit TBaseRequest(TBaseTerminal *owner);
  virtual ~TBaseRequest();
  TBaseRequest(const TBaseRequest &) = delete;
  TBaseRequest &operator=(const TBaseRequest &) = delete;

  // Copies the identity, status and the fields the author gave; the date becomes now.
  virtual void Assign(const TBaseRequest &source);
  // Once, on the GUI thread: resolves what the request names in the catalogs and puts it
  // into its category list. Later calls do nothing.
  virtual void Place();
  virtual bool IsStale() const { return false; }
  // A row of "SELECT * FROM REQUESTS" (TRequestColumn positions). Touches nothing but the
  // request, so the loader may read rows on its thread.
  virtual void ReadRow(const TBridgeSelect &row);
  // The values of the request's INSERT, one per TRequestColumn.
  virtual void GetInsertValues(TSqlParams &values) const;
  // On the loader, once the row is written: what only the row needed may go there.
  virtual void Stored() {}
  // The kind reads its message body; the plain request knows none.
  virtual bool ParseBody(const QByteArray &body, MsgRef &reference);
  // By status: the withdrawal for 4, 5 and 7; the plain request writes no request body,
  // so any other status gives false.
  virtual bool WriteBody(TOvantMsgStream &stream, const std::optional<MsgRef> &reference) const;

  TBaseTerminal *Owner() const { return owner_; }
  // Moves the request between its category lists when placed; nothing when unchanged.
  void SetStatus(std::int32_t status);
  std::int32_t Status() const { return status_; }
  // The sender is the current user, or a colleague of his (both of one real organisation).
  bool IsOwn() const;
  // The current user sent it. The service's feed takes a withdrawal or a new version of a
  // request from its sender only, so a colleague's request, though own, is not acted on.
  bool IsSentByUser() const;
  // The mark of the status column: the status's for an own request, "У" for somebody
  // else's deleted one, else empty; "UN" and the number outside 0 to 7.
  QString GetStatusMark() const;
  QString GetNumberText() const { return ::GetNumberText(ServerId, Number); }
  // The interned tags text (from the owner's tags strings once placed).
  const QString &TagsText() const { return tagsText_; }
  void SetTagsText(const QString &text);
  int TagsIndex() const { return tagsIndex_; }
  bool Placed() const { return placed_; }
  bool IsActive() const { return status_ == rsActive; }
  // Entry time + lifetime, UTC seconds.
  std::int64_t ExpiryTime() const { return std::int64_t(Date) + Lifetime; }

  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t SenderId = 0;
  TUserElement *Author = nullptr;  // the catalog's
  std::int32_t ToolId = 0;
  TBaseElement *Tool = nullptr;  // the catalog's
  std::uint8_t Operation = opUnspecified;
  std::int32_t Date = 0;      // UTC seconds
  std::int32_t Lifetime = 0;  // seconds
  QString Comment;
  QString Note;  // the user's own, never sent
  QString ParseError;  // why ParseBody refused the last body
  double Price = 0;
  double Volume = 0;

 protected:
  // The plain request's part of Place: placed, interned, in its category list.
  void PlaceInLists();

 private:
  friend class TBaseTerminal;

  TBaseTerminal *owner_;
  std::int32_t status_ = rsSaved;
  QString tagsText_;
  int tagsIndex_ = -1;
  bool placed_ = false;
  bool inChanged_ = false;  // the terminal's changed list holds it
};
