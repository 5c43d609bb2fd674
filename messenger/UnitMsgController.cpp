// The message store: rows of MSGS and LOCMSG, the deletion report, the unread marks and
// the history download. Everything here runs on the GUI thread except the reading of a
// finished download, which only parses and hands its records over.
#include "messenger/UnitMsgController.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitRecordSync.h"
#include "messenger/UnitUnknownMsgStore.h"

namespace {

constexpr std::int32_t kUsersCatalog = 2;  // drafts are kept per element of the users catalog

const QString kMarkDeletedSql = QStringLiteral(
    "UPDATE MSGS SET MSG_DIRECTION=?, MSG_CONTENT=NULL WHERE MSG_DIRECTION<? AND MSG_SER_ID=? "
    "AND MSG_NUM_ID=?");

// Rows the statement changed; -1 (logged) when it failed.
int ChangedRows(TADOSimpleBridge &database, const QString &sql, const TSqlParams &params) {
  try {
    return database.ExecuteCount(sql, params);
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
    return -1;
  }
}

bool IsBlank(const QString &text) {
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

TMsgController *gController = nullptr;
std::unique_ptr<TMsgController> gControllerOwned;

}  // namespace

bool TMsgRowsMark::Take(const TMsgRow &row) {
  const std::pair<std::int32_t, std::int32_t> key{row.ServerId, row.Number};
  if (row.Date < newestDate_) return false;
  if (row.Date == newestDate_) {
    if (std::find(keysAtNewest_.begin(), keysAtNewest_.end(), key) != keysAtNewest_.end())
      return false;
  } else {
    newestDate_ = row.Date;
    keysAtNewest_.clear();
  }
  keysAtNewest_.push_back(key);
  return true;
}

TMsgController::TMsgController(TOnlineClient *client, QObject *owner)
    : QObject(owner), client_(client), events_(new TOvantEventsEx(this)) {
  for (QTimer *timer : {&deletionTimer_, &unreadMarksTimer_}) {
    timer->setSingleShot(true);
    timer->setInterval(kMsgSyncIntervalMs);
  }
  connect(&deletionTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary("TMsgController.DeletionTimer", [this] { SendDeletionReport(); });
  });
  connect(&unreadMarksTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary("TMsgController.UnreadMarksTimer", [this] { PublishUnreadMarks(); });
  });
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
}

TMsgController::~TMsgController() = default;

bool TMsgController::DatabaseOpen() const {
  return TADOSimpleBridge::IsOpen(database_);
}

void TMsgController::SetDatabase(TADOSimpleBridge *database) {
  if (database == database_) return;
  database_ = database;
  if (activeView_) activeView_->SetActive(false);
}

void TMsgController::SetObjContainer(TOnlineObjContainer *container) {
  objContainer_ = container;
}

TOnlineObjInfo *TMsgController::UnreadMarks() const {
  return objContainer_ ? objContainer_->GetObjInfo(OnlineObjId(okUnreadMarks)) : nullptr;
}

QString TMsgController::GetContent(std::int32_t serverId, std::int32_t number) {
  if (!DatabaseOpen()) return {};
  try {
    TBridgeSelect select(*database_);
    select.Open(QStringLiteral("SELECT MSG_CONTENT FROM MSGS WHERE MSG_SER_ID=? AND MSG_NUM_ID=?"),
                {serverId, number});
    return select.Eof() ? QString() : select.FieldAsString(0);
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
    return {};
  }
}

bool TMsgController::InsertMessage(std::int32_t serverId, std::int32_t number, const QString &text,
                                   int direction, std::int32_t userId, std::int32_t date) {
  // The service's own senders (the talk server among them) are never stored.
  if (!DatabaseOpen() || userId <= kLastSystemSenderID) return false;
  // The key makes the store idempotent: a message known already changes nothing, and
  // that is the caller's signal, not a failure worth a log line.
  return ChangedRows(
             *database_,
             QStringLiteral("INSERT OR IGNORE INTO MSGS (MSG_SER_ID, MSG_NUM_ID, USER_ID, "
                            "MSG_DIRECTION, MSG_DATE, MSG_CONTENT) VALUES (?, ?, ?, ?, ?, ?)"),
             {serverId, number, userId, direction, date, text}) == 1;
}

std::int32_t TMsgController::GetMaxDate() {
  if (!DatabaseOpen()) return 0;
  return database_->SelectInteger(
      QStringLiteral("SELECT MAX(MSG_DATE) FROM MSGS WHERE MSG_SER_ID>0"), 0);
}

bool TMsgController::MarkDeleted(std::int32_t serverId, std::int32_t number) {
  if (!DatabaseOpen()) return false;
  return ChangedRows(*database_, kMarkDeletedSql,
                     {kMsgDeletedHere, kMsgDeletedHere, serverId, number}) > 0;
}

void TMsgController::MarkUserRead(std::int32_t userId) {
  if (!DatabaseOpen()) return;
  if (ChangedRows(
          *database_,
          QStringLiteral("UPDATE MSGS SET MSG_DIRECTION=? WHERE MSG_DIRECTION=? AND USER_ID=?"),
          {kMsgIncomingRead, kMsgIncomingUnread, userId}) > 0) {
    RestartUnreadMarksTimer();
  }
}

void TMsgController::PurgeDeleted() {
  if (!DatabaseOpen()) return;
  // Only what no download can bring again: a row gone that came back would be a message
  // deleted here shown again.
  ChangedRows(*database_, QStringLiteral("DELETE FROM MSGS WHERE MSG_DIRECTION=? AND MSG_DATE<?"),
              {kMsgDeletedReported, DownloadStart()});
}

void TMsgController::RestartUnreadMarksTimer() {
  unreadMarksTimer_.start();
}

bool TMsgController::StoreJobMessage(TIdJob *job, bool read) {
  auto *message = dynamic_cast<TOnlineJob *>(job);
  if (!message || message->Failed()) return false;
  const bool sent = dynamic_cast<TSNembJob *>(job) != nullptr;
  if (!sent && !dynamic_cast<TRNembJob *>(job)) return false;
  const int direction = sent ? kMsgOutgoing : (read ? kMsgIncomingRead : kMsgIncomingUnread);
  // Marks are published 30 s after the last message that may change them.
  if (unreadMarksTimer_.isActive() || !read || sent) RestartUnreadMarksTimer();
  const bool inserted =
      InsertMessage(message->ServerId, message->Number, AnsiToWide1251(message->Text), direction,
                    message->Peer, message->Date);
  // Only the history view hears of it, once a burst has settled; the chat windows and the
  // tray notices are told by the caller. evMessagesChanged belongs to the download, whose
  // listeners raise every unread contact's notice again.
  if (inserted && activeView_) events_->StartTimer(kNewRowsTimerKey, kNewRowsDelayMs);
  return inserted;
}

std::vector<TMsgRow> TMsgController::ReadNewRows(TMsgRowsMark &mark) {
  std::vector<TMsgRow> rows;
  if (!DatabaseOpen()) return rows;
  try {
    TBridgeSelect select(*database_);
    select.Open(QStringLiteral("SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_DATE, "
                               "MSG_CONTENT FROM MSGS WHERE MSG_DATE>=? AND MSG_DIRECTION<? "
                               "ORDER BY MSG_DATE, MSG_NUM_ID"),
                {mark.NewestDate(), kMsgDeletedHere});
    for (; !select.Eof(); select.Next()) {
      TMsgRow row{select.FieldAsInteger(0), select.FieldAsInteger(1), select.FieldAsInteger(2),
                  select.FieldAsInteger(3), select.FieldAsInteger(4), select.FieldAsString(5)};
      if (mark.Take(row)) rows.push_back(std::move(row));
    }
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
  }
  return rows;
}

// --- deletion report ---------------------------------------------------------------------

void TMsgController::SendDeletionReport() {
  if (!client_ || !client_->IsOnline() || !DatabaseOpen()) return;
  deletionTimer_.stop();
  std::vector<TMsgKey> keys;
  auto deletion = std::make_unique<TDelHistoryJob>();
  try {
    TBridgeSelect select(*database_);
    select.Open(QStringLiteral("SELECT MSG_SER_ID, MSG_NUM_ID FROM MSGS WHERE MSG_SER_ID>0 AND "
                               "MSG_DIRECTION=?"),
                {kMsgDeletedHere});
    for (; !select.Eof(); select.Next()) {
      keys.push_back(TMsgKey{select.FieldAsInteger(0), select.FieldAsInteger(1)});
      deletion->AddItem(keys.back().ServerId, keys.back().Number);
    }
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
    deletionTimer_.start();
    return;
  }
  if (keys.empty()) return;
  QPointer<TMsgController> self(this);
  std::unique_ptr<TIdJob> notice =
      std::make_unique<TSNembJob>(0, 0, client_->UserId(), rtDeletedHistory,
                                  BuildDeletionNotice(keys), 0, [self, keys](TIdJob *job) {
                                    if (self) self->NoticeDone(job, keys);
                                  });
  notice->Description = QStringLiteral("del history notice");
  if (!client_->AddJob(std::move(notice))) {
    deletionTimer_.start();
    return;
  }
  deletion->Description = QStringLiteral("del history");
  std::unique_ptr<TIdJob> job = std::move(deletion);
  client_->AddJob(std::move(job));  // a refused one goes with the pointer
}

void TMsgController::NoticeDone(TIdJob *job, const std::vector<TMsgKey> &reported) {
  if (!job || job->Failed()) {
    deletionTimer_.start();
    return;
  }
  if (!DatabaseOpen()) return;
  // The notice's own number is not kept as the last one known: notices of the other
  // installations with lower numbers may not be fetched yet, and the next download by
  // number would skip them. That download brings this notice back, which changes nothing.
  //
  // Only what the notice listed is reported; a row deleted after it was built waits for
  // the next report.
  TBridgeBatch batch(*database_);
  for (const TMsgKey &key : reported) {
    ChangedRows(*database_,
                QStringLiteral("UPDATE MSGS SET MSG_DIRECTION=? WHERE MSG_DIRECTION=? AND "
                               "MSG_SER_ID=? AND MSG_NUM_ID=?"),
                {kMsgDeletedReported, kMsgDeletedHere, key.ServerId, key.Number});
  }
}

// --- unread marks ------------------------------------------------------------------------

void TMsgController::PublishUnreadMarks() {
  if (!DatabaseOpen()) return;
  unreadMarksTimer_.stop();
  TOnlineObjInfo *marks = UnreadMarks();
  if (!marks) return;
  marks->BeginUpdate();
  const TScopeExit endUpdate([marks] { marks->EndUpdate(); });
  QStringList left;
  for (int i = 0; i < marks->Tags().GetCount(); ++i) left << marks->Tags().GetTag(i)->Name;
  try {
    TBridgeSelect select(*database_);
    select.Open(QStringLiteral("SELECT USER_ID, MIN(MSG_DATE) FROM MSGS WHERE MSG_SER_ID>0 AND "
                               "MSG_DIRECTION=? GROUP BY USER_ID"),
                {kMsgIncomingUnread});
    for (; !select.Eof(); select.Next()) {
      const QString name = QString::number(select.FieldAsInteger(0));
      marks->Tags().WriteString(name, QString::number(select.FieldAsInteger(1)));
      left.removeAll(name);
    }
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
    return;  // a half-read list must not clear the marks of the contacts not reached
  }
  for (const QString &name : left) marks->Tags().WriteString(name, QString());
}

// --- history download --------------------------------------------------------------------

void TMsgController::DownloadHistory() {
  if (!client_ || !DatabaseOpen()) return;
  TMsgsIDStorage *numbers = database_->MsgsIDStorage();
  if (!numbers) return;
  const std::int32_t since = DownloadStart();
  auto group = std::make_unique<TGroupOfJobs>();
  group->StopAtFirstFailure = true;
  group->Description = QStringLiteral("history download");

  auto chat = std::make_unique<TShortMsgJobTime>(rtChatMessage, since);
  chat->Command = cmdGetHistoryByTime;
  chat->Description = QStringLiteral("history");
  group->AddJob(std::move(chat));

  QByteArray known;
  const int pairs = numbers->ReadLastIds(rtDeletedHistory, known);
  std::unique_ptr<TCustomShortMsgJob> deletions;
  if (pairs == 0) {
    deletions = std::make_unique<TShortMsgJobTime>(rtDeletedHistory, since);
    deletions->Command = cmdGetHistoryByTime;
  } else {
    deletions = std::make_unique<TShortMsgJobNumb>(rtDeletedHistory,
                                                   static_cast<std::int32_t>(known.size()), known);
    deletions->Command = cmdGetHistoryN;
  }
  deletions->Description = QStringLiteral("synch del history");
  group->AddJob(std::move(deletions));

  // The connection thread only reads the records; the rows are written here on the GUI
  // thread, where every other use of the database is, and only into the database the
  // download was asked for.
  QPointer<TMsgController> self(this);
  TADOSimpleBridge *database = database_;
  group->OnThreadDone = [self, database](TIdJob *job, const std::function<bool()> &stopping) {
    auto download = std::make_shared<TMsgDownload>(ReadDownloadedHistory(*job, stopping));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, database, download] {
          if (!self) return;
          GuardBoundary("TMsgController.ApplyDownload",
                        [&] { self->ApplyDownload(database, *download); });
        },
        Qt::QueuedConnection);
  };
  std::unique_ptr<TIdJob> job = std::move(group);
  client_->AddJob(std::move(job));  // a refused group goes with the pointer
}

std::int32_t TMsgController::DownloadStart() {
  if (!DatabaseOpen()) return 0;
  // From the newest message a download brought, own ones included, and from that second
  // itself: another installation's message of that second may still be missing here. Not
  // from the newest stored: a message sent from here says nothing of what the other
  // installations received before it while this one was away. What comes again is
  // skipped by its key.
  const std::int32_t downloaded = ReadSysDate(rtChatMessage, database_);
  if (downloaded > 0) return downloaded;
  // A database from before the date was kept: the newest message received stands for it.
  return database_->SelectInteger(QStringLiteral("SELECT MAX(MSG_DATE) FROM MSGS WHERE "
                                                 "MSG_SER_ID>0 AND MSG_DIRECTION IN (?, ?)"),
                                  0, {kMsgIncomingRead, kMsgIncomingUnread});
}

void TMsgController::ApplyDownload(TADOSimpleBridge *database, const TMsgDownload &download) {
  if (database != database_ || !DatabaseOpen()) return;  // the user changed meanwhile
  const std::int32_t ownUserId = client_ ? client_->UserId() : 0;
  TOnlineObjInfo *marks = UnreadMarks();
  TUnreadRule unread(marks ? &marks->Tags() : nullptr);
  TMaxShortMsgCnt maxima;
  int inserted = 0;
  int deleted = 0;
  std::int32_t newest = 0;
  {
    TBridgeBatch batch(*database_);
    for (const ShortMsgRecord &record : download.Records) {
      const RcvNembHeader &r = record.Header;
      if (r.TypeWord == rtChatMessage) {
        newest = std::max(newest, r.Date);
        const bool own = r.Sender == ownUserId;
        const int direction =
            own ? kMsgOutgoing
                : (unread.IsUnread(r.Sender, r.Date) ? kMsgIncomingUnread : kMsgIncomingRead);
        if (InsertMessage(r.ServerId, r.Number, AnsiToWide1251(record.Text), direction,
                          own ? r.Value : r.Sender, r.Date)) {
          ++inserted;
        }
      } else if (r.TypeWord == rtDeletedHistory) {
        std::vector<TMsgKey> keys;
        if (!ReadDeletionNotice(record.Text, keys)) continue;
        if (IsOwnDataSender(r.Sender, ownUserId)) {
          for (const TMsgKey &key : keys) {
            if (ChangedRows(*database_, kMarkDeletedSql,
                            {kMsgDeletedReported, kMsgDeletedReported, key.ServerId, key.Number}) >
                0) {
              ++deleted;
            }
          }
        } else {
          KeepUnknownNotice(record);
        }
        // Kept either way: a notice refused is in UNKNOWNMSGS and need not come again.
        maxima.Add(ownUserId, rtDeletedHistory, r.ServerId, r.Number);
      }
    }
  }
  if (TMsgsIDStorage *numbers = database_->MsgsIDStorage()) numbers->SaveMaxima(maxima);
  if (download.Stopped) return;
  // Only a whole download moves the start: one cut short may have left older ones out.
  RaiseSysDate(rtChatMessage, newest, database_);
  PostAppEvent(evMessagesChanged, inserted, deleted);
}

void TMsgController::KeepUnknownNotice(const ShortMsgRecord &record) {
  const RcvNembHeader &notice = record.Header;
  WriteLog(QStringLiteral("Отклонено удаление сообщений ID=%1:%2 от пользователя %3")
               .arg(notice.ServerId)
               .arg(notice.Number)
               .arg(notice.Sender));
  TCustomShortMsgInfo kept;
  static_cast<RcvNembHeader &>(kept) = notice;
  kept.Text = record.Text;
  StoreUnknownMessage(database_, kept);
}

// --- events ------------------------------------------------------------------------------

void TMsgController::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evTimerTick:
      if (message.WParam == kNewRowsTimerKey && activeView_ && activeView_->IsActive())
        activeView_->LoadNewRows();
      break;
    case evAllClosed:
    case evGoingOffline:
      PublishUnreadMarks();
      SendDeletionReport();
      break;
    case evMessagesChanged:
      if (!activeView_ || !activeView_->IsActive()) break;
      if (message.LParam > 0) {
        activeView_->ReloadAll();
      } else if (message.WParam > 0) {
        // Messages come in bursts; the view loads them once they have settled.
        events_->StartTimer(kNewRowsTimerKey, kNewRowsDelayMs);
      }
      break;
    default:
      break;
  }
}

// --- the shared controller and the drafts ------------------------------------------------

TMsgController *AcquireMsgController() {
  if (!gController) {
    gControllerOwned = std::make_unique<TMsgController>(AcquireOnlineClient());
    gController = gControllerOwned.get();
  }
  ++gController->RefCount;
  return gController;
}

void ReleaseMsgController() {
  if (!gController || --gController->RefCount > 0) return;
  gController = nullptr;
  gControllerOwned.reset();
  ReleaseOnlineClient();
}

TMsgController *GetMsgController() {
  return gController;
}

namespace {

TADOSimpleBridge *OpenHistoryDatabase() {
  TADOSimpleBridge *database = gController ? gController->Database() : nullptr;
  return TADOSimpleBridge::IsOpen(database) ? database : nullptr;
}

}  // namespace

int CountUnreadMessages(std::int32_t userId) {
  TADOSimpleBridge *database = OpenHistoryDatabase();
  if (!database) return 0;
  return database->SelectInteger(
      QStringLiteral("SELECT COUNT(*) FROM MSGS WHERE USER_ID=? AND MSG_DIRECTION=?"), 0,
      {userId, kMsgIncomingUnread});
}

QString LoadDraft(std::int32_t userId) {
  TADOSimpleBridge *database = OpenHistoryDatabase();
  if (!database) return {};
  try {
    TBridgeSelect select(*database);
    select.Open(QStringLiteral("SELECT LC_CONTENT FROM LOCMSG WHERE LC_ELID=? AND LC_CATID=? AND "
                               "LC_KEY=0"),
                {userId, kUsersCatalog});
    return select.Eof() ? QString() : select.FieldAsString(0);
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История сообщений: ") + error.Message());
    return {};
  }
}

void SaveDraft(std::int32_t userId, const QString &text) {
  TADOSimpleBridge *database = OpenHistoryDatabase();
  if (!database) return;
  TBridgeBatch batch(*database);
  ChangedRows(*database,
              QStringLiteral("DELETE FROM LOCMSG WHERE LC_ELID=? AND LC_CATID=? AND LC_KEY=0"),
              {userId, kUsersCatalog});
  if (IsBlank(text)) return;
  ChangedRows(
      *database,
      QStringLiteral("INSERT INTO LOCMSG (LC_ELID, LC_CATID, LC_KEY, LC_CONTENT, LC_STATUS) "
                     "VALUES (?, ?, 0, ?, 0)"),
      {userId, kUsersCatalog, text});
}
