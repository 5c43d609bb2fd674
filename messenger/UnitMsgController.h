// TMsgController, the one owner of the user's message table MSGS: every message sent or
// received is stored once, its read and deleted states kept, deletions reported to the
// server and the user's other installations, missed messages downloaded after going
// online, and the contacts with unread messages published as a server-stored object.
// Also the per-contact drafts (LOCMSG) and the unread count of one contact.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "messenger/UnitMsgDownload.h"

class TADOSimpleBridge;
class TIdJob;
class TOnlineClient;
class TOnlineObjContainer;
class TOnlineObjInfo;
class TOvantEventsEx;
struct TMessage;

// MSG_DIRECTION, the state of one row:
//
//   (none) --pushed/downloaded--> 1 read | 3 unread      3 --MarkUserRead--> 1
//   (none) --sent/downloaded own--> 2
//   1, 2, 3 --MarkDeleted--> 6 --notice accepted--> 7 --PurgeDeleted--> gone
//   1, 2, 3, 6 --another installation's notice--> 7
//   (PurgeDeleted takes only rows older than the history download's start.)
//
// Rows in 6 and 7 have no content and are never shown.
inline constexpr int kMsgIncomingRead = 1;
inline constexpr int kMsgOutgoing = 2;
inline constexpr int kMsgIncomingUnread = 3;
inline constexpr int kMsgDeletedHere = 6;
inline constexpr int kMsgDeletedReported = 7;

inline constexpr int kMsgSyncIntervalMs = 30000;
// The keyed timer that makes the history view load new rows, and its delay.
inline constexpr int kNewRowsTimerKey = 11;
inline constexpr int kNewRowsDelayMs = 800;

// What the controller drives of the one history view; the view registers itself.
class TMsgHistoryView {
 public:
  virtual ~TMsgHistoryView() = default;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool on) = 0;
  virtual void ReloadAll() = 0;
  virtual void LoadNewRows() = 0;
};

// One row of MSGS as the views read it.
struct TMsgRow {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t UserId = 0;
  std::int32_t Direction = 0;
  std::int32_t Date = 0;
  QString Content;
};

// Where a view's last load ended: the newest date it holds and the keys it holds at that
// date. The next load starts at that date, not after it, so that a row stored in the same
// second as the last one shown still comes; the keys keep the shown ones from coming twice.
class TMsgRowsMark {
 public:
  void Reset(std::int32_t newestDate = 0) {
    newestDate_ = newestDate;
    keysAtNewest_.clear();
  }
  std::int32_t NewestDate() const { return newestDate_; }
  // False for a row already taken; otherwise takes it into the mark.
  bool Take(const TMsgRow &row);

 private:
  std::int32_t newestDate_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> keysAtNewest_;  // (server id, number)
};

class TMsgController : public QObject {
 public:
  // The client is not owned; it sends the reports and the downloads.
  explicit TMsgController(TOnlineClient *client, QObject *owner = nullptr);
  ~TMsgController() override;

  // The user's history database with its received-number store; not owned. Another
  // bridge switches the active view off.
  void SetDatabase(TADOSimpleBridge *database);
  TADOSimpleBridge *Database() const { return database_; }
  // The server-stored objects of the user; the unread marks are taken from it.
  void SetObjContainer(TOnlineObjContainer *container);
  TOnlineObjInfo *UnreadMarks() const;
  TOnlineClient *Client() const { return client_; }

  TMsgHistoryView *ActiveView() const { return activeView_; }
  void SetActiveView(TMsgHistoryView *view) { activeView_ = view; }

  QString GetContent(std::int32_t serverId, std::int32_t number);
  bool InsertMessage(std::int32_t serverId, std::int32_t number, const QString &text, int direction,
                     std::int32_t userId, std::int32_t date);
  std::int32_t GetMaxDate();
  // The date the next history download starts from.
  std::int32_t DownloadStart();
  bool MarkDeleted(std::int32_t serverId, std::int32_t number);
  void MarkUserRead(std::int32_t userId);
  void PurgeDeleted();
  // A finished send job (stored outgoing) or a pushed message (read or unread); false
  // when the job failed, the sender is the service's, or the message was already known.
  bool StoreJobMessage(TIdJob *job, bool read);
  void DownloadHistory();
  // Rows to show that came after the mark, oldest first; the mark moves past them.
  std::vector<TMsgRow> ReadNewRows(TMsgRowsMark &mark);

  // The ticks of the two timers; also run at once when the program closes or goes offline.
  void SendDeletionReport();
  void PublishUnreadMarks();
  QTimer &DeletionTimer() { return deletionTimer_; }
  QTimer &UnreadMarksTimer() { return unreadMarksTimer_; }

  int RefCount = 0;

 private:
  bool DatabaseOpen() const;
  void RestartUnreadMarksTimer();
  void NoticeDone(TIdJob *job, const std::vector<TMsgKey> &reported);
  void ApplyDownload(TADOSimpleBridge *database, const TMsgDownload &download);
  void KeepUnknownNotice(const ShortMsgRecord &record);
  void HandleEvent(TMessage &message);

  TOnlineClient *client_;                       // not owned
  TMsgHistoryView *activeView_ = nullptr;       // not owned; the view sets and clears it
  TADOSimpleBridge *database_ = nullptr;        // not owned
  QPointer<TOnlineObjContainer> objContainer_;  // not owned
  QTimer deletionTimer_;
  QTimer unreadMarksTimer_;
  TOvantEventsEx *events_;  // owned as a Qt child
};

// The shared controller: the first acquire creates it on the shared online client, the
// last release frees it.
TMsgController *AcquireMsgController();
void ReleaseMsgController();
// The shared controller without counting a reference; none when nobody holds it.
TMsgController *GetMsgController();

// On the shared controller's database; 0 or empty while none is open.
int CountUnreadMessages(std::int32_t userId);
QString LoadDraft(std::int32_t userId);
// A blank text (only blanks, tabs, CR and LF) just removes the draft.
void SaveDraft(std::int32_t userId, const QString &text);
