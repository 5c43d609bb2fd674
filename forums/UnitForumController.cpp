/*
 * Keeps the user's forum subscriptions in step with the server and routes notices between it and
 * the local database. DoSubscribe sends the differences between the forums' flags and subscribed_,
 * DoLoad fetches the forums not yet in fetched_, and finished groups and pushed messages go to the
 * worker in thread_. Its passes come back through PassDone, which recounts the unread notices and
 * tells the board view. SetDatabase starts and stops the worker, and HandleEvent turns
 * program-wide events into these steps. One instance is shared by reference count.
 */
#include "forums/UnitForumController.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitElementList.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitBoardRows.h"
#include "forums/UnitForumReadingSynch.h"
#include "forums/UnitForumThread.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Owned here and counted by hand: AcquireForumController creates it, and the last
// ReleaseForumController destroys it.
std::unique_ptr<TForumController> sharedController;
int sharedReferences = 0;

// The forum's own message type combined with the board flag; subscribing, fetching and sending all
// have to use this same word.
std::int32_t NoticeTypeWord(const TForumElement &forum) {
  return MakeMsgType(forum.MsgType(), mbBoard);
}

bool Contains(const std::vector<std::int32_t> &ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Remove(std::vector<std::int32_t> &ids, std::int32_t id) {
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

}  // namespace

TForumController::TForumController()
    : readMarks_(std::make_unique<TForumReadingSynch>()),
      events_(std::make_unique<TOvantEvents>()) {
  events_->OnEvent = [this](QObject *, TMessage &message) {
    GuardBoundary("TForumController.OnEvent", [&] { HandleEvent(message); });
  };
  readMarks_->OnMarksApplied = [this] { RecountUnread(); };
}

TForumController::~TForumController() {
  // Unhooked before anything is torn down, so no event enters HandleEvent while members are going
  // away.
  events_->OnEvent = {};
  // The worker first: its last pass must not find the controller half gone.
  GuardBoundary("TForumController.FreeThread", [this] { thread_.reset(); });
  readMarks_.reset();
  msgNumbers_.SetBridge(nullptr);
}

void TForumController::Log(const QString &text) const {
  if (OnLog)
    OnLog(text);
  else
    WriteLog(text);
}

void TForumController::SetClient(TOnlineClient *client) {
  TBaseSendOvantScrObject::SetClient(client);
  readMarks_->SetClient(client);
}

// Access and subscription flags are kept on the forum elements, so a new catalog needs both worked
// out again.
void TForumController::SetCatalogClient(TBaseCatalogClient *client) {
  catalogClient_ = client;
  UpdateForumAccess();
  LoadSubscriptionFlags();
}

void TForumController::SetOnlineObjects(TOnlineObjContainer *objects) {
  onlineObjs_ = objects;
  LoadSubscriptionFlags();
}

TCatalogForums *TForumController::Forums() const {
  return catalogClient_ ? dynamic_cast<TCatalogForums *>(catalogClient_->GetCatalog(cidForums))
                        : nullptr;
}

// Empty without a catalog, so callers can loop over it unchecked. Items that are not forums are
// skipped.
std::vector<TForumElement *> TForumController::AllForums() const {
  std::vector<TForumElement *> forums;
  if (TCatalogForums *catalog = Forums()) {
    for (int i = 0; i < catalog->Count(); ++i)
      if (auto *forum = dynamic_cast<TForumElement *>(catalog->GetItem(i))) forums.push_back(forum);
  }
  return forums;
}

TForumElement *TForumController::FindForum(std::int32_t forumId) const {
  return catalogClient_ ? dynamic_cast<TForumElement *>(catalogClient_->FindElement(forumId, cidForums))
                        : nullptr;
}

TOnlineObjInfo *TForumController::SubscriptionObject() const {
  if (!onlineObjs_) return nullptr;
  TOnlineObjInfo *object = onlineObjs_->GetObjInfo(kForumSubscriptionsObject);
  // Unsubscribing a forum subscribed by default must be kept as "0", not dropped.
  if (object) object->Tags().DropEmptyValues = false;
  return object;
}

// ---- the database ----------------------------------------------------------------------

void TForumController::SetDatabase(TADOSimpleBridge *bridge) {
  // A closed bridge counts as none, so the rest of the method has to test only for null.
  if (!TADOSimpleBridge::IsOpen(bridge)) bridge = nullptr;
  // The same bridge is taken again when no worker runs for it, which starts the worker; otherwise
  // a repeated call changes nothing.
  if (bridge == database_ && (thread_ || !bridge)) return;
  // The worker and the board view let go of the old database before the store and the others are
  // pointed at the new one.
  GuardBoundary("TForumController.FreeThread", [this] { thread_.reset(); });
  if (boardView_) boardView_->Deactivate();
  database_ = bridge;
  store_.SetBridge(database_);
  msgNumbers_.SetBridge(database_);
  readMarks_->SetDatabase(database_);
  // Remembered for MakeFetchJob, which asks by date instead of by stored numbers while the
  // database is new.
  databaseNew_ = database_ && database_->CreatedNow();
  subscribed_.clear();
  fetched_.clear();
  if (database_) {
    // A user change leaves only the directory's receiver on the client: this one joins
    // again with the new user's database.
    SetRegistered(true);
    store_.EnsureTables();
    // Without a client the worker runs for the demo user, as OwnUserId does.
    const std::int32_t own = Client() ? Client()->UserId() : kDemoUserId;
    // The worker gets the file name, not this bridge.
    thread_ = std::make_unique<TForumThread>(database_->FileName(), own);
    thread_->OnLog = [](TProgressThread *, const QStringList &lines) {
      // On the worker: the log takes lines from any thread.
      for (const QString &line : lines) WriteLog(line);
    };
    thread_->OnPassDone = [this](const TForumPassResult &result) { PassDone(result); };
    // Set before start, so that the first pass already knows the cutoff.
    if (AutoDeleteCutoff) thread_->SetDeleteCutoff(AutoDeleteCutoff());
    thread_->start();
    readMarks_->Touch();
  }
  UpdateForumAccess();
  RecountUnread();
  // A new database is subscribed and fetched afresh.
  if (IsSubscribed() || State() != kScrIdle) TBaseSendOvantScrObject::Reset();
  if (database_) Start();
}

// ---- subscriptions -----------------------------------------------------------------------

void TForumController::LoadSubscriptionFlags() {
  // Without the object the forums keep the flags they have. Its tags are keyed by the forum id in
  // decimal, and a forum without a tag takes its own default.
  TOnlineObjInfo *object = SubscriptionObject();
  if (!object) return;
  for (TForumElement *forum : AllForums())
    forum->SetSubscribed(
        object->Tags().ReadBoolDef(QString::number(forum->ID()), forum->SubscribeByDefault()));
}

// The stored tag and the element's flag are both set before Resubscribe, which compares the flag
// with subscribed_ to find what to send. Without the subscription object the choice lives only on
// the element.
void TForumController::SetSubscribed(std::int32_t forumId, bool on) {
  TForumElement *forum = FindForum(forumId);
  if (!forum) return;
  if (TOnlineObjInfo *object = SubscriptionObject()) {
    object->BeginUpdate();
    object->Tags().WriteBool(QString::number(forumId), on);
    object->EndUpdate();
  }
  forum->SetSubscribed(on);
  Resubscribe();
}

void TForumController::UpdateForumAccess() {
  for (TForumElement *forum : AllForums()) {
    // A forum that lists no rights is open, and so is each forum while there is no registration to
    // ask. Otherwise one matching right is enough: with "a, b" a user who has only b gets in.
    // Blank entries never match, so a list of just a comma opens the forum to nobody.
    bool accessible = forum->Rights().isEmpty() || !registration_;
    if (!accessible) {
      for (const QString &right : forum->Rights().split(u','))
        if (!right.trimmed().isEmpty() && registration_->HasRight(right.trimmed())) {
          accessible = true;
          break;
        }
    }
    forum->SetAvailable(accessible);
  }
}

// At least one visible, subscribed forum is needed on top of the base conditions and a database.
bool TForumController::CanSubscribe() const {
  if (!TBaseSendOvantScrObject::CanSubscribe() || !database_) return false;
  const std::vector<TForumElement *> forums = AllForums();
  return std::any_of(forums.begin(), forums.end(),
                     [](const TForumElement *f) { return f->IsVisible() && f->Subscribed(); });
}

// Forgets what was sent and fetched, so the next Start subscribes and loads all wanted forums
// anew. With importantShown_ empty, important notices can be raised in the tray again.
void TForumController::Reset() {
  TBaseSendOvantScrObject::Reset();
  subscribed_.clear();
  fetched_.clear();
  readMarks_->Reset();
  resubscribeWhenReady_ = false;
  importantShown_.clear();
}

void TForumController::DoReady() {
  TBaseSendOvantScrObject::DoReady();
  // While still busy the request stays set and waits for the next DoReady.
  if (!resubscribeWhenReady_ || IsBusy()) return;
  // Cleared before the call, so one request leads to one Resubscribe.
  resubscribeWhenReady_ = false;
  Resubscribe();
}

// Marks the time of a full start, so that DoSubscribe can tell it from the top-up Resubscribe
// makes. The scope guard clears the mark on every way out, an exception included.
bool TForumController::Start() {
  startingSubscription_ = true;
  const TScopeExit done([this] { startingSubscription_ = false; });
  return TBaseSendOvantScrObject::Start();
}

// Sends only differences. With 5 and 7 in subscribed_ and the user now wanting 5 and 9, forum 5 is
// skipped, 7 gets cmdUnSubscribePM and 9 gets cmdSubscribePM. Answers false when there is nothing
// to send, which Resubscribe takes as nothing to load.
bool TForumController::DoSubscribe() {
  if (!Forums() || !database_) return false;
  TOnlineClient *client = Client();
  const bool online = client && client->IsOnline();
  // The marks of the other installations come with every new subscription.
  if (startingSubscription_ && online) readMarks_->Fetch();
  auto group =
      std::make_unique<TGroupOfJobs>([this](TIdJob *job) { SubscribeDone(job); });
  group->Description = QStringLiteral("подписка на форумы");
  for (TForumElement *forum : AllForums()) {
    const bool wanted = forum->IsVisible() && forum->Subscribed() && forum->MsgType() != 0;
    const bool sent = Contains(subscribed_, forum->ID());
    if (wanted == sent) continue;
    // Left before the lists are touched, so the difference is still there to be found once online.
    if (!online) return false;
    std::uint8_t command = cmdSubscribePM;
    if (wanted) {
      // Entered as the job is made, not when the server answers, so a second call in between does
      // not send it twice.
      subscribed_.push_back(forum->ID());
    } else {
      Remove(subscribed_, forum->ID());
      // A forum subscribed again later has to be fetched again for what it missed.
      Remove(fetched_, forum->ID());
      command = cmdUnSubscribePM;
    }
    auto job = std::make_unique<TSScrOnlineObj>(command, 0, 0, NoticeTypeWord(*forum), forum->ID());
    job->Description = forum->GetCaption();
    group->AddJob(std::move(job));
  }
  if (!online || group->GetCount() == 0) return false;
  return client->AddJob(std::move(group));
}

void TForumController::Resubscribe() {
  TOnlineClient *client = Client();
  // Nothing is queued for later here; a caller that must not lose the request while busy sets
  // resubscribeWhenReady_, as HandleEvent does for changed rights.
  if (!client || !client->IsOnline() || IsBusy()) return;
  if (!IsSubscribed()) {
    Reset();
    Start();
    return;
  }
  // A running subscription gets only its changes, and the load then covers just the forums not yet
  // in fetched_.
  if (DoSubscribe()) DoLoad();
}

// ---- fetching ----------------------------------------------------------------------------

std::unique_ptr<TIdJob> TForumController::MakeFetchJob(const TForumElement &forum) {
  QByteArray pairs;
  // Two ways to ask for what is missing: by the last stored message numbers when there are some,
  // else by the date of the newest stored notice. A new database goes straight to the date.
  const int count = databaseNew_ ? 0 : msgNumbers_.ReadLastIds(forum.MsgType(), pairs);
  std::unique_ptr<TCustomShortMsgJob> job;
  if (count > 0) {
    job = std::make_unique<TShortMsgJobNumb>(NoticeTypeWord(forum), std::int32_t(pairs.size()),
                                             pairs);
  } else {
    const std::int32_t last = store_.GetLastNoticeDate(forum.ID());
    // Starts one second before the newest stored notice: 1700000000 asks from 1699999999. With
    // nothing stored it stays 0 rather than going to -1.
    job = std::make_unique<TShortMsgJobTime>(NoticeTypeWord(forum), last > 0 ? last - 1 : 0);
  }
  // FetchJobDone names the forum by this text when the job fails.
  job->Description = forum.GetCaption();
  job->Tag = forum.ID();
  return job;
}

// Takes its forums from subscribed_, so DoSubscribe has to have run first. False means that
// nothing was queued.
bool TForumController::DoLoad() {
  if (!Forums() || !database_) return false;
  TOnlineClient *client = Client();
  auto group = std::make_unique<TGroupOfJobs>([this](TIdJob *job) { FetchJobDone(job); });
  // One forum that fails must not keep the others from being fetched.
  group->StopAtFirstFailure = false;
  group->Description = QStringLiteral("форумы");
  for (const std::int32_t id : subscribed_) {
    if (Contains(fetched_, id)) continue;
    TForumElement *forum = FindForum(id);
    if (!forum) continue;
    if (!client || !client->IsOnline()) return false;
    // Noted when the job is made, so a further DoLoad before the answer does not ask for the forum
    // twice.
    fetched_.push_back(id);
    group->AddJob(MakeFetchJob(*forum));
  }
  if (!client || !client->IsOnline() || group->GetCount() == 0) return false;
  return client->AddJob(std::move(group));
}

void TForumController::FetchJobDone(TIdJob *job) {
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (group) {
    for (int i = 0; i < group->GetCount(); ++i)
      if (const TIdJob *child = group->GetJob(i); child && child->Failed())
        Log(QStringLiteral("При получении форума \"%1\" возникла ошибка \"%2\"")
                .arg(child->Description, child->ErrorText()));
    // The whole group is handed over, failed jobs included, after their errors were logged.
    if (thread_) thread_->AddJob(*group);
  }
  // A fetch that Resubscribe started outside a load must not report a load as finished.
  if ((State() & kScrFirstLoad) || (State() & kScrSecondLoad)) LoadDone(job);
}

// The job is moved from only on the way to Kept; after NotMine the caller still holds it and can
// offer it elsewhere.
TPushOutcome TForumController::ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) {
  if (!thread_ || !job || job->Failed()) return TPushOutcome::NotMine;
  Log(QStringLiteral("Получено объявление"));
  thread_->AddJob(std::move(job));
  return TPushOutcome::Kept;
}

// Goes by subscribed_, what was asked of the server, not by the flags on the forums.
bool TForumController::AcceptsMessageType(std::int32_t msgType) const {
  for (const std::int32_t id : subscribed_)
    if (const TForumElement *forum = FindForum(id); forum && forum->MsgType() == msgType)
      return true;
  return false;
}

// ---- counts, the tray notice, the menu ---------------------------------------------------

void TForumController::PassDone(const TForumPassResult &result) {
  // Counted first, so the board view and OnPassDone already find the new numbers on the forums.
  RecountUnread();
  if (boardView_) boardView_->StoragePassDone(result);
  if (OnPassDone) OnPassDone(result);
}

void TForumController::RecountUnread() {
  const std::vector<TForumElement *> forums = AllForums();
  if (forums.empty()) return;
  std::map<std::int32_t, int> unread, important;
  if (store_.IsOpen()) {
    GuardBoundary("TForumController.RecountUnread", [&] {
      // The comparison yields 1 or 0, so its sum counts the important rows: three unread notices
      // with priorities 1, 0 and 1 give 3 unread and 2 important.
      TBridgeSelect rows(*database_);
      for (rows.Open(QStringLiteral("SELECT FORUM_ID, COUNT(*), SUM(MSG_PRIORITY=1) FROM "
                                    "FORUM_MESGLIST WHERE MSG_FLAG_NEW=1 GROUP BY FORUM_ID"));
           !rows.Eof(); rows.Next()) {
        unread[rows.FieldAsInteger(0)] = rows.FieldAsInteger(1);
        important[rows.FieldAsInteger(0)] = rows.FieldAsInteger(2);
      }
    });
  }
  // All forums are set, not just those in the result: GROUP BY gives no row for a forum without
  // unread notices, and its old count has to fall to 0. The same happens to all of them while the
  // store is closed.
  for (TForumElement *forum : forums) {
    forum->SetNewCount(unread.count(forum->ID()) ? unread[forum->ID()] : 0);
    forum->SetNewImportantCount(important.count(forum->ID()) ? important[forum->ID()] : 0);
  }
  if (OnCounted) OnCounted();
}

void TForumController::UpdateImportantInformer(std::int32_t forumId) {
  TForumElement *forum = FindForum(forumId);
  TForumNoticeTray *tray = NoticeTray.Get();
  if (!forum || !tray) return;
  // A forum hidden from the user counts as having none, which also takes its notice out of the
  // tray.
  int count = forum->IsVisible() ? forum->NewImportantCount() : 0;
  // The notice on screen is being read: it does not call for the tray.
  if (count > 0 && boardView_ && boardView_->ShowsUnreadImportant(forumId)) --count;
  if (count <= 0) {
    // Forgotten, so that the next important notice is raised again.
    importantShown_.erase(forumId);
    tray->RemoveImportantNotice(forumId);
    return;
  }
  // Raising it again would make it the newest notice, so that a double click on the tray
  // opened the board instead of the chat that wrote since.
  const auto shown = importantShown_.find(forumId);
  if (shown != importantShown_.end() && count <= shown->second) {
    // The lower number is kept as the new mark. After 3 shown and 2 read it is 1, and a rise to 2
    // raises the notice again; with the old 3 it would stay silent.
    shown->second = count;
    return;
  }
  importantShown_[forumId] = count;
  tray->ShowImportantNotice(forumId, forum->GetCaption());
}

std::vector<TForumMenuEntry> TForumController::MenuEntries() const {
  std::vector<TForumMenuEntry> entries;
  for (const TForumElement *forum : AllForums())
    if (forum->IsVisible() && forum->Subscribed())
      entries.push_back({forum->ID(), forum->GetCaption(), forum->NewCount()});
  // Sorted by the rules of the user's locale, not in catalog order.
  std::sort(entries.begin(), entries.end(), [](const TForumMenuEntry &a, const TForumMenuEntry &b) {
    return QString::localeAwareCompare(a.Caption, b.Caption) < 0;
  });
  return entries;
}

bool TForumController::HasNewNotices() const {
  const TCatalogForums *catalog = Forums();
  return catalog && catalog->HasNewMessages();
}

// ---- events ------------------------------------------------------------------------------

void TForumController::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evUserChanging:
      // Stops the worker and lets go of the database while the user is being changed.
      SetDatabase(nullptr);
      break;
    case evUserDatabaseOpened:
      UpdateForumAccess();
      if (boardView_) boardView_->ForumsChanged();
      break;
    case evLinkClicked:
      // A link another receiver has already taken has a result other than 0; LinkClicked sets it
      // to 1 for its own.
      if (message.Result == 0) LinkClicked(message);
      break;
    case evOptionsApplied:
      if (message.WParam == 1 && boardView_) boardView_->SettingsChanged();
      break;
    case evRightsChanged:
      UpdateForumAccess();
      if (boardView_) boardView_->ForumsChanged();
      // The rights decide which forums are wanted, so the subscription is made afresh. A running
      // exchange is not cut off: DoReady picks the request up when it ends.
      if (IsBusy()) {
        resubscribeWhenReady_ = true;
      } else if (Client() && Client()->IsOnline()) {
        Reset();
        Start();
      }
      break;
    case evAllClosed:
    case evGoingOffline:
      readMarks_->SendNow();
      break;
    case evElementStateChanged:
      // LParam carries the forum id here. The tray follows the counts on the element through this
      // event.
      if (message.WParam == cidForums) UpdateImportantInformer(std::int32_t(message.LParam));
      break;
    case evCatalogElementsChanged:
      if (message.WParam != cidForums) break;
      // Access and flags come first, since Resubscribe compares them with what was sent. The
      // counts are set again because they too are kept on the forum elements.
      UpdateForumAccess();
      LoadSubscriptionFlags();
      Resubscribe();
      RecountUnread();
      if (boardView_) boardView_->ForumsChanged();
      break;
    case evOnlineObjLoaded:
    case evOnlineObjChanged:
      // Other online objects pass through the same events and do not concern the subscriptions.
      if (std::uint32_t(message.WParam) != kForumSubscriptionsObject) break;
      LoadSubscriptionFlags();
      Resubscribe();
      if (boardView_) boardView_->ForumsChanged();
      break;
    default:
      break;
  }
}

// ---- sending notices ---------------------------------------------------------------------

std::int32_t TForumController::OwnUserId() const {
  return Client() ? Client()->UserId() : kDemoUserId;
}

// The window's callback runs before SentJobDone hands the group to the worker, so it sees the jobs
// first. It is moved into the group's handler and lives as long as that does.
std::unique_ptr<TGroupOfJobs> TForumController::MakeSendGroup(TSentDone windowDone) {
  return std::make_unique<TGroupOfJobs>([this, windowDone = std::move(windowDone)](TIdJob *job) {
    if (job && windowDone) windowDone(*job);
    SentJobDone(job);
  });
}

std::unique_ptr<TSNembJob> TForumController::MakeNoticeJob(const TForumElement &forum,
                                                           const QByteArray &body,
                                                           const QString &name) const {
  auto job = std::make_unique<TSNembJob>(0, 0, OwnUserId(), NoticeTypeWord(forum), body, -1);
  job->Description = name;
  return job;
}

// False means the group was not queued: there was none, the client is absent or offline, or it
// refused.
bool TForumController::QueueSend(std::unique_ptr<TGroupOfJobs> group) {
  TOnlineClient *client = Client();
  if (!group || !client || !client->IsOnline()) return false;
  return client->AddJob(std::move(group));
}

void TForumController::SentJobDone(TIdJob *job) {
  // What the server accepted is stored as it went; the failed jobs are the window's.
  if (auto *group = dynamic_cast<TGroupOfJobs *>(job); group && thread_) thread_->AddJob(*group);
}

// Queues a deletion for each row; with renew a new copy of the notice goes ahead of its deletion.
// Two renewed rows make four jobs: notice, delnotice, notice, delnotice.
bool TForumController::SendNoticeRemovals(const std::vector<TFVBRec> &rows,
                                          const TForumElement *forum, QString &error, bool renew,
                                          TSentDone windowDone) {
  if (!forum || forum->MsgType() == 0) {
    error = QStringLiteral("Внутренняя ошибка структуры форумов. Объявление не отправлено");
    return false;
  }
  std::unique_ptr<TGroupOfJobs> group = MakeSendGroup(std::move(windowDone));
  group->Description = renew ? QStringLiteral("продление объявлений") : QStringLiteral("удаление объявлений");
  for (const TFVBRec &row : rows) {
    if (renew) {
      TNoticeRow old;
      // The text comes from the store, not from the grid row, which has only a preview. One notice
      // that cannot be read stops the whole request before anything is queued.
      if (!store_.ReadNotice(row.ServerId, row.Number, old)) {
        error = QStringLiteral("Внутренняя ошибка программы. Объявление не отправлено");
        return false;
      }
      TNoticeBody notice;
      // Stays important only if the forum still allows important notices.
      notice.Kind = row.Important() && forum->Important() ? bkImportantNotice : bkNotice;
      notice.ForumId = forum->ID();
      // A thread start is stored with root 0/0, so its own id becomes the root of the copy: 2/15
      // with root 0/0 gives 2/15, while a reply with root 2/9 keeps 2/9.
      const bool ownRoot = old.RootServerId == 0 && old.RootNumber == 0;
      notice.RootServerId = ownRoot ? old.ServerId : old.RootServerId;
      notice.RootNumber = ownRoot ? old.Number : old.RootNumber;
      notice.ParentServerId = old.ParentServerId;
      notice.ParentNumber = old.ParentNumber;
      notice.Subject = WideToAnsi1251(old.Subject);
      notice.Body = WideToAnsi1251(old.Content);
      // Ties the copy to the notice it replaces.
      notice.Ref = {2, old.ServerId, old.Number};
      group->AddJob(MakeNoticeJob(*forum, BuildNoticeBody(notice), QStringLiteral("notice")));
    }
    group->AddJob(MakeNoticeJob(*forum, BuildNoticeDeletionBody(row.ServerId, row.Number),
                                QStringLiteral("delnotice")));
  }
  // No rows is a success even when offline, where QueueSend would answer false.
  if (group->GetCount() == 0) return true;
  return QueueSend(std::move(group));
}

// ---- the history of a notice ---------------------------------------------------------------

namespace {

// The subject goes in bold above the body; a version with neither still gets a visible
// placeholder.
QString VersionText(const QString &subject, const QString &body) {
  if (subject.isEmpty() && body.isEmpty()) return QStringLiteral("<пусто>");
  if (subject.isEmpty()) return body;
  return QStringLiteral("[b]") + subject + QStringLiteral("[/b]\r\n") + body;
}

}  // namespace

// Earlier versions come oldest first, then a line, then the current text. The result is BBCode,
// empty when the store is closed.
QString TForumController::NoticeHistoryText(std::int32_t serverId, std::int32_t number) {
  if (!store_.IsOpen()) return {};
  QString text;
  auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
  const std::int32_t own = OwnUserId();
  const auto version = [&](std::int32_t sender, std::int32_t date, const QString &subject,
                           const QString &body) {
    const QString author = users ? users->GetUser(sender)->GetCaption() : QString::number(sender);
    // Own versions stand out as own messages do in a chat.
    const QString colour = sender == own ? QStringLiteral("#872013") : QStringLiteral("#0000a0");
    text += QStringLiteral("[color=%1]%2 %3: [/color]\r\n")
                .arg(colour, FormatRelativeDateTime(QDateTime::fromSecsSinceEpoch(date)), author);
    text += VersionText(subject, body) + QStringLiteral("\r\n");
  };
  // The id asked for is taken as the current one unless the chain below names a later one.
  std::int32_t currentServer = serverId, currentNumber = number;
  int versions = 0;
  GuardBoundary("TForumController.ShowNoticeHistory", [&] {
    TBridgeSelect chain(*database_);
    // The id may be any version's, the replaced or the replacing one, so both pairs of columns are
    // searched; the row found gives the chain and its current notice.
    chain.Open(QStringLiteral("SELECT INCREMENT_ID, MSG_CURRSERID, MSG_CURRNUMID FROM FORUM_EDITEDMESG "
                              "WHERE (MSG_SERID=? AND MSG_NUMID=?) OR (MSG_NEWSERID=? AND "
                              "MSG_NEWNUMID=?)"),
               {serverId, number, serverId, number});
    // Leaves only the guarded block: a notice that was never edited is still shown below, without
    // the line.
    if (chain.Eof()) return;
    const std::int32_t chainId = chain.FieldAsInteger(0);
    currentServer = chain.FieldAsInteger(1);
    currentNumber = chain.FieldAsInteger(2);
    TBridgeSelect rows(*database_);
    // The rows of one chain share its INCREMENT_ID, so this reads all its versions.
    for (rows.Open(QStringLiteral("SELECT SENDER_ID, MSG_DATE, MSG_SUBJ, MSG_TEXT FROM FORUM_EDITEDMESG "
                                  "WHERE INCREMENT_ID=? ORDER BY MSG_DATE"),
                   {chainId});
         !rows.Eof(); rows.Next(), ++versions)
      version(rows.FieldAsInteger(0), rows.FieldAsInteger(1), rows.FieldAsString(2),
              rows.FieldAsString(3));
  });
  if (versions > 0) text += QStringLiteral("[color=gray]────────────────────[/color]\r\n");
  TNoticeRow current;
  if (store_.ReadNotice(currentServer, currentNumber, current))
    version(current.Sender, current.DateModified, current.Subject, current.Content);
  return text;
}

void TForumController::ShowNoticeHistory(std::int32_t serverId, std::int32_t number) {
  const QString caption = QStringLiteral("Объявление №") + GetCellName(serverId, number);
  const QString text = NoticeHistoryText(serverId, number);
  if (TForumCommentWindow *window = CommentWindow.Get()) window->ShowComment(caption, text);
}

void TForumController::LinkClicked(TMessage &message) {
  const auto *link = message.Data.As<const QString>();
  // The prefix is 15 characters long, which is why left and mid both use 15; capitals in it are
  // accepted. Other links are left with their result untouched for other receivers.
  if (!link || !link->left(15).toLower().startsWith(QLatin1String("about.boardmsg:"))) return;
  message.Result = 1;
  int serverId = 0, number = 0;
  ParseCellName(link->mid(15), serverId, number);
  ShowNoticeHistory(serverId, number);
}

// The choices are 360, 180, 90, 30, 14 and 7 days in seconds. Choice 3 at 1700000000 gives
// 1697408000. Switched off or out of range gives 0, no cutoff.
std::int32_t GetAutoDeleteCutoff(bool autoDelete, std::int32_t ageChoice, std::int64_t now) {
  static constexpr std::int32_t kAges[] = {31104000, 15552000, 7776000, 2592000, 1209600, 604800};
  if (!autoDelete || ageChoice < 0 || ageChoice >= std::int32_t(std::size(kAges))) return 0;
  return std::int32_t(now - kAges[ageChoice]);
}

// With no settings stored, deletion is on with choice 0, the longest age.
std::int32_t GetAutoDeleteCutoff() {
  const TIniFileHolder ini;
  return GetAutoDeleteCutoff(ini->GetBool(QStringLiteral("AutoDeleteOldNotice"), true),
                             ini->GetInteger(QStringLiteral("AutoDeleteOldNoticeTime"), 0),
                             QDateTime::currentSecsSinceEpoch());
}

// Each call needs one ReleaseForumController to match it.
TForumController *AcquireForumController() {
  if (!sharedController) sharedController = std::make_unique<TForumController>();
  ++sharedReferences;
  return sharedController.get();
}

void ReleaseForumController() {
  if (!sharedController) return;
  if (--sharedReferences > 0) return;
  // Cleared first: what the controller's destruction reaches must not find it.
  std::unique_ptr<TForumController> going = std::move(sharedController);
  // Set before going is destroyed at the end of the scope, so an Acquire made during the
  // destruction starts from a fresh count and a new controller.
  sharedReferences = 0;
}

// Takes no reference, and is null before the first Acquire and after the last Release.
TForumController *GetForumController() { return sharedController.get(); }
