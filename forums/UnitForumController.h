// TForumController, the one object that knows the forum boards while the program runs:
// keeps the user's subscriptions in step with the server (the stored object of his
// subscriptions, the subscribe requests), asks for the notices the store lacks, takes
// the pushed ones, hands all of them to the storage thread, keeps the unread counts on the
// forum elements and asks for the tray notice of unread important notices. Model code:
// the windows that show forums observe it and reach it through AcquireForumController.
//
// Subscription (the base's state byte):
//   Idle --Start--> Subscribing --confirmed--> Subscribed --Reset (offline)--> Idle
//   Subscribed --forums or flags changed (Resubscribe)--> subscribe/unsubscribe the
//     difference, fetch what was newly subscribed
#pragma once

#include "connection/UnitBaseSendOvantScrObject.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitWayUp.h"
#include "forums/UnitForumStore.h"
#include "messenger/UnitUserHistoryDatabase.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TBaseCatalogClient;
class TGroupOfJobs;
class TSNembJob;
struct TFVBRec;
class TCatalogForums;
class TForumElement;
class TForumReadingSynch;
class TForumThread;
class TIdJob;
class TOnlineObjContainer;
class TOnlineObjInfo;
class TOnlineClient;
class TOvantEvents;
class TRegContainer;
struct TForumPassResult;
struct TMessage;

// The stored object of the user's subscriptions: a tag per forum id, "1" or "0".
inline constexpr std::uint32_t kForumSubscriptionsObject = (31u << 8) | 3u;  // 7939

// Where the tray notice of unread important notices is raised: the notification list the
// windows own. Called on the GUI thread.
class TForumNoticeTray {
 public:
  virtual ~TForumNoticeTray() = default;
  virtual void ShowImportantNotice(std::int32_t forumId, const QString &forumCaption) = 0;
  virtual void RemoveImportantNotice(std::int32_t forumId) = 0;
};

// The board view as the controller reaches it: the view registers itself while it lives.
class TForumBoardView {
 public:
  virtual ~TForumBoardView() = default;
  // Active on the forum and showing one of its unread important notices, which then
  // counts as being read.
  virtual bool ShowsUnreadImportant(std::int32_t forumId) const = 0;
  // The history database goes: the grid lets go of it.
  virtual void Deactivate() = 0;
  // A storage pass was committed and counted.
  virtual void StoragePassDone(const TForumPassResult &result) = 0;
  // The forums, their access or their subscription changed.
  virtual void ForumsChanged() = 0;
  // The user applied the forum page of the options.
  virtual void SettingsChanged() = 0;
};

// The shared read-only window of a caption and a BBCode text.
class TForumCommentWindow {
 public:
  virtual ~TForumCommentWindow() = default;
  virtual void ShowComment(const QString &caption, const QString &bbcode) = 0;
};

// One line of the forums menu.
struct TForumMenuEntry {
  std::int32_t ForumId = 0;
  QString Caption;
  int NewCount = 0;
};

class TForumController : public TBaseSendOvantScrObject, public THistoryDbUser {
 public:
  TForumController();
  ~TForumController() override;

  // Not owned; each outlives the controller or is set to none before it goes.
  void SetClient(TOnlineClient *client);
  void SetCatalogClient(TBaseCatalogClient *client);
  void SetRegistration(TRegContainer *registration) { registration_ = registration; }
  void SetOnlineObjects(TOnlineObjContainer *objects);
  // Switches the storage to another history database (none: the demo user, sign-out).
  void SetDatabase(TADOSimpleBridge *bridge);
  void SetHistoryDatabase(TADOSimpleBridge *bridge) override { SetDatabase(bridge); }
  TADOSimpleBridge *Database() const { return database_; }
  TForumStore &Store() { return store_; }
  TForumThread *Thread() const { return thread_.get(); }
  TForumReadingSynch &ReadMarks() { return *readMarks_; }
  TCatalogForums *Forums() const;
  // Before a database is set: what the storage thread deletes once at its start.
  std::function<std::int32_t()> AutoDeleteCutoff;

  TWayUp<TForumNoticeTray> NoticeTray{"TForumController.NoticeTray"};
  TWayUp<TForumCommentWindow> CommentWindow{"TForumController.CommentWindow"};

  // Not owned; the view clears it before it goes.
  void SetBoardView(TForumBoardView *view) { boardView_ = view; }
  TForumBoardView *BoardView() const { return boardView_; }

  // Sending notices: the group's completion tells the window that sent it (windowDone, may
  // be empty) and then hands the accepted copies to the storage thread.
  using TSentDone = std::function<void(TIdJob &job)>;
  std::unique_ptr<TGroupOfJobs> MakeSendGroup(TSentDone windowDone);
  // A notice or deletion body as the short message the forum's subscribers receive.
  std::unique_ptr<TSNembJob> MakeNoticeJob(const TForumElement &forum, const QByteArray &body,
                                           const QString &name) const;
  // Queues the group on the online client; false when it could not be (offline).
  bool QueueSend(std::unique_ptr<TGroupOfJobs> group);
  // Deletions, or renewals (a new copy, then the deletion) of own notices, oldest first.
  bool SendNoticeRemovals(const std::vector<TFVBRec> &rows, const TForumElement *forum,
                          QString &error, bool renew, TSentDone windowDone = {});
  // Every stored version of a notice, oldest first, in the comment window.
  void ShowNoticeHistory(std::int32_t serverId, std::int32_t number);
  QString NoticeHistoryText(std::int32_t serverId, std::int32_t number);
  TForumElement *FindForum(std::int32_t forumId) const;
  std::vector<TForumElement *> AllForums() const;
  std::int32_t OwnUserId() const;

  // Subscribes or unsubscribes a forum for the user: kept in his stored object, so that
  // his other installations follow, and sent to the server.
  void SetSubscribed(std::int32_t forumId, bool on);
  // The stored object of the subscriptions, its empty values kept as "0"; none before the
  // stored objects are set.
  TOnlineObjInfo *SubscriptionObject() const;
  void Resubscribe();
  void LoadSubscriptionFlags();
  void UpdateForumAccess();
  void RecountUnread();
  void UpdateImportantInformer(std::int32_t forumId);
  // The visible, subscribed forums by caption.
  std::vector<TForumMenuEntry> MenuEntries() const;
  bool HasNewNotices() const;

  // Told after each pass of the storage thread, once the counts are recomputed.
  std::function<void(const TForumPassResult &result)> OnPassDone;
  // Told whenever the unread counts are recomputed (the forums' own change events come
  // only when a forum gains its first unread notice or loses its last).
  std::function<void()> OnCounted;
  std::function<void(const QString &text)> OnLog;

  // TBaseSendOvantScrObject
  bool Start() override;
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) override;
  bool AcceptsMessageType(std::int32_t msgType) const override;
  bool DoSubscribe() override;
  bool DoLoad() override;
  bool CanSubscribe() const override;
  void Reset() override;
  void DoReady() override;

 private:
  void HandleEvent(TMessage &message);
  void FetchJobDone(TIdJob *job);
  void PassDone(const TForumPassResult &result);
  std::unique_ptr<TIdJob> MakeFetchJob(const TForumElement &forum);
  void SentJobDone(TIdJob *job);
  void LinkClicked(TMessage &message);
  void Log(const QString &text) const;

  TBaseCatalogClient *catalogClient_ = nullptr;  // not owned
  TRegContainer *registration_ = nullptr;        // not owned
  TOnlineObjContainer *onlineObjs_ = nullptr;    // not owned
  TADOSimpleBridge *database_ = nullptr;         // not owned
  TForumBoardView *boardView_ = nullptr;         // not owned
  bool databaseNew_ = false;                     // made in this run: fetch everything by time
  TForumStore store_;
  TMsgsIDStorage msgNumbers_;  // on database_, read to ask for what follows
  std::unique_ptr<TForumThread> thread_;
  std::unique_ptr<TForumReadingSynch> readMarks_;
  std::unique_ptr<TOvantEvents> events_;
  std::vector<std::int32_t> subscribed_;  // forums whose subscription went out
  std::vector<std::int32_t> fetched_;     // forums whose fetch went out
  bool startingSubscription_ = false;
  // The rights changed while a subscription or a load was on its way: the boards are
  // subscribed again once it is done.
  bool resubscribeWhenReady_ = false;
  // The important-notice count each forum's tray notice was raised for: a recount that
  // finds no more of them leaves the notice where it is, behind any newer notice.
  std::map<std::int32_t, int> importantShown_;
};

// The posting time before which the storage thread deletes notices at its start, from the
// user's settings (AutoDeleteOldNotice, AutoDeleteOldNoticeTime 0..5: 360, 180, 90, 30, 14
// or 7 days before now); 0 keeps everything.
std::int32_t GetAutoDeleteCutoff(bool autoDelete, std::int32_t ageChoice, std::int64_t now);
std::int32_t GetAutoDeleteCutoff();

// The shared controller, made by the first acquire and freed by the last release.
TForumController *AcquireForumController();
void ReleaseForumController();
TForumController *GetForumController();
