// UserHistoryDatabase: the signed-in user's own database file "history.mdb" (messages,
// forums, notes, comments, calls, stored objects, last message numbers). It owns the one
// bridge on it, brings an older file up to the current tables, and at every sign-in
// hands the bridge to every part of the program that keeps rows in it, in a fixed order.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/UnitWayUp.h"

class TADOSimpleBridge;
class TBaseCatalogClient;
class TMsgsIDStorage;
class TOnlineObjContainer;
class TUnknownMsgStore;

inline constexpr char kHistoryScriptResource[] = "SQL_HISTORY";
inline constexpr char kHistoryFileName[] = "history.mdb";
// The database kind the opening routine names to the user.
inline constexpr char kHistoryDatabaseKind[] = "истории";

// Who gets the bridge at sign-in, besides the stores the database owns. Each is optional:
// a part that is not built or not running leaves its entry empty and is skipped. Called
// in the order of the fields, on the GUI thread.
struct THistoryDbReceivers {
  TBaseCatalogClient *CatalogClient = nullptr;  // its comment search
  // The message store; createdNow tells that the file was made just now, so there are no
  // deleted messages to purge.
  std::function<void(TADOSimpleBridge *bridge, bool createdNow)> MessageController;
  // evUserDatabaseOpened is raised here, between the forums and the notes.
  std::function<void(TADOSimpleBridge *bridge)> NotesController;
  // The comments, which hand it on to the call-history synchronisation.
  std::function<void(TADOSimpleBridge *bridge)> Comments;
  TOnlineObjContainer *OnlineObjs = nullptr;
  std::function<void()> HideHistoryWindow;
  std::function<void()> CloseNoticeEditors;
  // The tray icon takes the contact window's main popup menu.
  std::function<void()> TrayPopupMenu;
};

// A part above the messenger that keeps its rows in the user's database (the forums'
// storage, the soft-phone's call history): given the bridge at every sign-in.
class THistoryDbUser {
 public:
  virtual ~THistoryDbUser() = default;
  virtual void SetHistoryDatabase(TADOSimpleBridge *bridge) = 0;
};

class UserHistoryDatabase {
 public:
  // Opens the bridge, creating, checking and repairing its file, and tells the user what
  // it did; false when the program cannot go on with it.
  using TOpenDatabaseChecked = std::function<bool(TADOSimpleBridge &bridge, const QString &kind)>;

  // A bridge with no file, as for the demo user, until the first sign-in.
  UserHistoryDatabase();
  ~UserHistoryDatabase();
  UserHistoryDatabase(const UserHistoryDatabase &) = delete;
  UserHistoryDatabase &operator=(const UserHistoryDatabase &) = delete;

  // The demo user (10000, or no user at all) keeps no history.
  static bool IsDemoUser(std::int32_t userId);
  // Beside the signed-in user's settings file.
  static QString UserDatabaseFileName();

  // At each sign-in: points the bridge at the user's file (none for the demo user), opens
  // and migrates it, and hands it over. False when the opening routine failed: then
  // OnTerminate has been called, nothing was handed over and the previous bridge stays.
  bool OpenUserDatabase(std::int32_t userId);
  // Adds the tables and columns an older file lacks; never drops or rewrites data but
  // for the two state columns of the calls and the roots of forum posts. False when a
  // step failed and the later ones were skipped.
  static bool MigrateUserDatabase(TADOSimpleBridge &bridge);
  // Every pushed message is a commit of its own: the write-ahead log makes that one append
  // instead of a journal written, flushed and deleted. False when the file keeps its mode.
  static bool UseWriteAheadLog(TADOSimpleBridge &bridge);

  TADOSimpleBridge &Bridge() const { return *bridge_; }
  TMsgsIDStorage &MsgsIDStorage() const { return *msgsIdStorage_; }
  TUnknownMsgStore &UnknownMsgs() const { return *unknownMsgs_; }
  THistoryDbReceivers &Receivers() { return receivers_; }
  // The forum controller, which restarts its storage thread on the new bridge (handed
  // after the messages), and the soft-phone's call history (last).
  TWayUp<THistoryDbUser> Forums{"UserHistoryDatabase.Forums"};
  TWayUp<THistoryDbUser> SoftPhone{"UserHistoryDatabase.SoftPhone"};

  // Empty restores the default: open through the bridge, repairing a damaged file.
  void SetOpenDatabaseChecked(TOpenDatabaseChecked routine);
  // Told the reason when the user's database cannot be opened; the default ends the
  // program.
  std::function<void(const QString &reason)> OnTerminate;

 private:
  void HandOver(std::int32_t userId, bool createdNow);

  std::unique_ptr<TADOSimpleBridge> bridge_;
  // Both follow bridge_ and are freed before it.
  std::unique_ptr<TMsgsIDStorage> msgsIdStorage_;
  std::unique_ptr<TUnknownMsgStore> unknownMsgs_;
  THistoryDbReceivers receivers_;
  TOpenDatabaseChecked openDatabaseChecked_;
};
