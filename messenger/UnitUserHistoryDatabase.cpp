#include "messenger/UnitUserHistoryDatabase.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitUnknownMsgStore.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

bool OpenRepairing(TADOSimpleBridge &bridge, const QString &kind) {
  const bool opened = bridge.Open();
  if (!bridge.RepairMessage().isEmpty()) WriteLog(bridge.RepairMessage());
  if (!opened) {
    WriteLog(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(kind, bridge.LastError()));
  }
  return opened;
}

void QuitApplication(const QString &reason) {
  WriteLog(reason);
  if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

// A test that raises for a missing table and answers for a missing field: both are
// "missing" to a step that makes the table.
bool FieldMissing(TADOSimpleBridge &bridge, const char *table, const char *field) {
  const QString name = QLatin1String(table);
  return !bridge.TableExists(name, QString()) || !bridge.FieldExists(name, QLatin1String(field));
}

// The first test of a step from the fourth on: a failure of the test itself counts as
// "missing", so the step goes on to make what it tests for.
bool GuardedMissing(TADOSimpleBridge &bridge, const char *table, const char *field) {
  return GuardedValue("TFormHistory.MigrateUserDatabase", true,
                      [&] { return FieldMissing(bridge, table, field); });
}

// An unguarded column test: a failure ends the migration.
bool ColumnMissing(TADOSimpleBridge &bridge, const char *table, const char *field) {
  return !bridge.FieldExists(QLatin1String(table), QLatin1String(field));
}

class TMigration {
 public:
  explicit TMigration(TADOSimpleBridge &bridge) : bridge_(bridge) {}

  // Runs the statements in order; a failing one stops the rest and raises, since from
  // the third step on any failure ends the migration.
  void Run(std::initializer_list<const char *> statements) {
    for (const char *sql : statements) {
      if (!bridge_.Execute(QString::fromUtf8(sql), QStringLiteral("MigrateUserDatabase")))
        throw EDbError(bridge_.LastError());
    }
  }

 private:
  TADOSimpleBridge &bridge_;
};

// A table added by a migration has its key as a unique index of the migration's name;
// a table made by the script has it as a named constraint. The columns are the same.
void MigrateSteps(TADOSimpleBridge &bridge) {
  TMigration step(bridge);
  // The first two steps may fail as a whole and the next one still runs.
  GuardBoundary("TFormHistory.MigrateUserDatabase SEROBJ", [&] {
    if (FieldMissing(bridge, "SEROBJ", "SO_ID"))
      step.Run({"CREATE TABLE SEROBJ (SO_ID INTEGER NOT NULL, SO_FLAG INTEGER, SO_SERMOD INTEGER, "
                "SO_LOCMOD INTEGER, SO_SERCNT TEXT)",
                "CREATE UNIQUE INDEX SEROBJ_INDEX ON SEROBJ (SO_ID ASC)"});
  });
  GuardBoundary("TFormHistory.MigrateUserDatabase FORUM_READ_I", [&] {
    if (FieldMissing(bridge, "FORUM_READ_I", "FRI_SERID"))
      step.Run({"CREATE TABLE FORUM_READ_I (FRI_SERID INTEGER NOT NULL, FRI_NUMID INTEGER NOT "
                "NULL, FRI_STATUS INTEGER, FRI_DATE INTEGER)",
                "CREATE UNIQUE INDEX FORUM_READ_I_INDEX ON FORUM_READ_I (FRI_SERID ASC, FRI_NUMID "
                "ASC)"});
  });
  if (ColumnMissing(bridge, "FORUM_MESGLIST", "ROOT_SERID"))
    step.Run({"alter table FORUM_MESGLIST ADD COLUMN ROOT_SERID integer null"});
  if (ColumnMissing(bridge, "FORUM_MESGLIST", "ROOT_NUMID"))
    step.Run({"alter table FORUM_MESGLIST ADD COLUMN ROOT_NUMID integer null"});
  if (GuardedMissing(bridge, "NOTES", "NT_ID"))
    step.Run({"CREATE TABLE NOTES (NT_ID INTEGER NOT NULL, NT_DATEADD INTEGER, NT_DATEMOD "
              "INTEGER, NT_STATE INTEGER, NT_CNTTYPE INTEGER, NT_SIZE INTEGER, NT_NAME "
              "VARCHAR(255), NT_LOC_SETTINGS TEXT, NT_CONTENT TEXT)",
              "CREATE UNIQUE INDEX NOTES_INDEX ON NOTES (NT_ID ASC)"});
  if (GuardedMissing(bridge, "SYNCHISTORY", "SH_SER_ID"))
    step.Run({"CREATE TABLE SYNCHISTORY (SH_SER_ID INTEGER NOT NULL, SH_NUM_ID INTEGER NOT NULL, "
              "SH_LOCID INTEGER, SH_MSGBASETYPE INTEGER, SH_MSGTYPE INTEGER, SH_QTTYPE INTEGER, "
              "SH_DATE INTEGER, SH_OWN INTEGER, SH_TAG INTEGER)",
              "CREATE UNIQUE INDEX SYNCHISTORY_INDEX ON SYNCHISTORY (SH_SER_ID ASC, SH_NUM_ID "
              "ASC)"});
  if (GuardedMissing(bridge, "COMMENTS", "CM_SER_ID"))
    step.Run({"CREATE TABLE COMMENTS (CM_SER_ID INTEGER NOT NULL, CM_NUM_ID INTEGER NOT NULL, "
              "CM_ELID INTEGER NOT NULL, CM_CATID INTEGER NOT NULL, CM_SYSID INTEGER, CM_STATE "
              "INTEGER, CM_DATE INTEGER, CM_DATEMOD INTEGER, CM_CONTENT TEXT, CM_DELSERID "
              "INTEGER, CM_DELNUMID INTEGER)",
              "CREATE UNIQUE INDEX COMMENTS_INDEX ON COMMENTS (CM_SER_ID ASC, CM_NUM_ID ASC, "
              "CM_ELID ASC, CM_CATID ASC)"});
  if (GuardedMissing(bridge, "UNKNOWNMSGS", "UN_SER_ID"))
    step.Run({"CREATE TABLE UNKNOWNMSGS (UN_SER_ID INTEGER NOT NULL, UN_NUM_ID INTEGER NOT NULL, "
              "UN_TYPE INTEGER, UN_SENDER INTEGER, UN_DATE INTEGER, UN_TTL INTEGER, UN_QTTYPE "
              "INTEGER, UN_CONTENTB64 TEXT)",
              "CREATE UNIQUE INDEX UNKNOWNMSG_INDEX ON UNKNOWNMSGS (UN_SER_ID ASC, UN_NUM_ID "
              "ASC)"});
  if (GuardedMissing(bridge, "LOCMSG", "LC_ELID"))
    step.Run({"CREATE TABLE LOCMSG (LC_ELID INTEGER NOT NULL, LC_CATID INTEGER NOT NULL, LC_KEY "
              "INTEGER NOT NULL, LC_CONTENT TEXT, LC_STATUS INTEGER)",
              "CREATE UNIQUE INDEX LOCMSG_INDEX ON LOCMSG (LC_ELID ASC, LC_CATID ASC, LC_KEY "
              "ASC)"});
  if (!GuardedMissing(bridge, "SIPCALLS", "SC_ID")) {
    // Calls kept before the synchronisation existed count as neither synced nor sent.
    if (ColumnMissing(bridge, "SIPCALLS", "SC_SYNCSTATE"))
      step.Run({"alter table SIPCALLS ADD COLUMN SC_SYNCSTATE integer null",
                "UPDATE SIPCALLS SET SC_SYNCSTATE=0"});
    if (ColumnMissing(bridge, "SIPCALLS", "SC_SENDSTATE"))
      step.Run({"alter table SIPCALLS ADD COLUMN SC_SENDSTATE integer null",
                "UPDATE SIPCALLS SET SC_SENDSTATE=0"});
  } else {
    step.Run({"CREATE TABLE SIPCALLS (SC_ID INTEGER NOT NULL, SC_ELID INTEGER, SC_CATID "
              "INTEGER, SC_OUT1 INTEGER, SC_STATUS INTEGER, SC_DATE INTEGER, SC_DURATION "
              "INTEGER, SC_NAME VARCHAR(255), SC_NUMBER VARCHAR(255), SC_NUMBER7 VARCHAR(255), "
              "SC_SYNCSTATE INTEGER, SC_SENDSTATE INTEGER)",
              "CREATE UNIQUE INDEX SIPCALLS_INDEX ON SIPCALLS (SC_ID ASC)"});
  }
  // A post without a root before threads were kept is its own root; the roots are set
  // before the column whose absence marks such a file is added. Roots the third step
  // added just now are empty (NULL), not zero, and are such posts too.
  if (GuardedMissing(bridge, "FORUM_MESGLIST", "INCREMENT_ID"))
    step.Run({"UPDATE FORUM_MESGLIST SET ROOT_SERID=MSG_SERID, ROOT_NUMID=MSG_NUMID WHERE "
              "COALESCE(ROOT_SERID, 0)=0 AND COALESCE(ROOT_NUMID, 0)=0",
              "alter table FORUM_MESGLIST ADD COLUMN INCREMENT_ID integer null"});
  if (GuardedMissing(bridge, "FORUM_EDITEDMESG", "INCREMENT_ID"))
    step.Run({"CREATE TABLE FORUM_EDITEDMESG (INCREMENT_ID INTEGER NOT NULL, MSG_SERID INTEGER "
              "NOT NULL, MSG_NUMID INTEGER NOT NULL, MSG_NEWSERID INTEGER NOT NULL, MSG_NEWNUMID "
              "INTEGER NOT NULL, MSG_CURRSERID INTEGER, MSG_CURRNUMID INTEGER, SENDER_ID INTEGER, "
              "MSG_DATE INTEGER, MSG_SUBJ VARCHAR(255) NOT NULL, MSG_TEXT TEXT, CONSTRAINT "
              "FORUM_MESGLISTKEYS PRIMARY KEY (INCREMENT_ID, MSG_SERID, MSG_NUMID))"});
}

// Each receiver is another part's code: one that fails must not keep the rest from
// getting the database.
template <class F>
void Give(const char *receiver, F &&handOver) {
  GuardBoundary(receiver, std::forward<F>(handOver));
}

}  // namespace

UserHistoryDatabase::UserHistoryDatabase()
    : bridge_(std::make_unique<TADOSimpleBridge>(QString())),
      msgsIdStorage_(std::make_unique<TMsgsIDStorage>()),
      unknownMsgs_(std::make_unique<TUnknownMsgStore>()),
      openDatabaseChecked_(&OpenRepairing) {
  bridge_->SetScriptResource(QLatin1String(kHistoryScriptResource));
  OnTerminate = &QuitApplication;
}

UserHistoryDatabase::~UserHistoryDatabase() = default;

bool UserHistoryDatabase::IsDemoUser(std::int32_t userId) {
  return userId <= 0 || userId == TCatalogUsers::kDemoUserID;
}

QString UserHistoryDatabase::UserDatabaseFileName() {
  return GetSettingsRelativePath(QLatin1String(kHistoryFileName));
}

void UserHistoryDatabase::SetOpenDatabaseChecked(TOpenDatabaseChecked routine) {
  openDatabaseChecked_ = routine ? std::move(routine) : TOpenDatabaseChecked(&OpenRepairing);
}

bool UserHistoryDatabase::MigrateUserDatabase(TADOSimpleBridge &bridge) {
  return GuardBoundary("TFormHistory.MigrateUserDatabase", [&] { MigrateSteps(bridge); });
}

bool UserHistoryDatabase::UseWriteAheadLog(TADOSimpleBridge &bridge) {
  // The last commits a crash may cost come back with the next download of missed messages.
  return ::UseWriteAheadLog(bridge);
}

bool UserHistoryDatabase::OpenUserDatabase(std::int32_t userId) {
  bool openFailed = false;
  bool createdNow = false;
  // Freed only once every receiver holds the new one.
  std::unique_ptr<TADOSimpleBridge> lastBridge;
  GuardBoundary("TFormHistory.OpenUserDatabase", [&] {
    if (IsDemoUser(userId)) {
      bridge_->SetFileName(QString());
      return;
    }
    auto bridge = std::make_unique<TADOSimpleBridge>(UserDatabaseFileName());
    bridge->SetScriptResource(QLatin1String(kHistoryScriptResource));
    if (!openDatabaseChecked_(*bridge, QString::fromUtf8(kHistoryDatabaseKind))) {
      openFailed = true;
      return;
    }
    createdNow = bridge->CreatedNow();
    if (!UseWriteAheadLog(*bridge))
      WriteLog(QStringLiteral("База истории осталась без журнала упреждающей записи: ") +
               bridge->LastError());
    lastBridge = std::exchange(bridge_, std::move(bridge));
    msgsIdStorage_->SetBridge(bridge_.get());
    MigrateUserDatabase(*bridge_);
  });
  if (openFailed) {
    // The program ends; the receivers keep the bridge they have, which stays valid.
    if (OnTerminate)
      OnTerminate(QStringLiteral("Не удалось открыть базу данных истории \"%1\"")
                      .arg(UserDatabaseFileName()));
    return false;
  }
  HandOver(userId, createdNow);
  return true;
}

void UserHistoryDatabase::HandOver(std::int32_t userId, bool createdNow) {
  TADOSimpleBridge *bridge = bridge_.get();
  const THistoryDbReceivers &to = receivers_;
  unknownMsgs_->SetDatabase(bridge);
  if (to.CatalogClient) to.CatalogClient->SetHistoryBridge(bridge);
  if (to.MessageController)
    Give("TMsgController.SetDatabase", [&] { to.MessageController(bridge, createdNow); });
  if (THistoryDbUser *forums = Forums.Get())
    Give("TForumController.SetDatabase", [&] { forums->SetHistoryDatabase(bridge); });
  Give("evUserDatabaseOpened", [&] { SendAppEvent(evUserDatabaseOpened, userId, 0); });
  if (to.NotesController) {
    WriteLog(QStringLiteral("notes loading"));
    Give("TControlNotepad.SetDatabase", [&] { to.NotesController(bridge); });
    WriteLog(QStringLiteral("notes loaded"));
  }
  if (to.Comments) Give("TControlComments.SetDatabase", [&] { to.Comments(bridge); });
  if (to.OnlineObjs) {
    WriteLog(QStringLiteral("online objs loading"));
    Give("TOnlineObjContainer.SetBridge", [&] { to.OnlineObjs->SetBridge(bridge); });
    WriteLog(QStringLiteral("online objs loaded"));
  }
  if (to.HideHistoryWindow) Give("TFormHistory.Hide", to.HideHistoryWindow);
  if (to.CloseNoticeEditors) Give("CloseNoticeEditors", to.CloseNoticeEditors);
  if (to.TrayPopupMenu) Give("TWTrayIcon.SetPopupMenu", to.TrayPopupMenu);
  if (THistoryDbUser *phone = SoftPhone.Get())
    Give("TSipPhoneCtrl.SetDatabase", [&] { phone->SetHistoryDatabase(bridge); });
}
