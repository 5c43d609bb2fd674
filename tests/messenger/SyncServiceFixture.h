// Installations of one user against one test message service on loopback that keeps for
// him what the real one keeps: his self-addressed record streams (notes, comments, call
// history) dated and numbered, served by time and deleted on request, and his stored
// objects, each as its last upload. Each installation is a client stack on a real history
// database of its own, with its own peer session on that service.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitPhoneBook.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitNoteRecords.h"
#include "messenger/UnitSyncCallHistory.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/messenger/MessagePeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

inline constexpr std::int32_t kSyncUser = 501;
inline constexpr std::int32_t kSyncStranger = 7001;
inline const QByteArray kSyncPassword = "secret";
inline constexpr std::int32_t kSyncStart = 1700001000;  // the service's first date

// A history database made from the program's own script, in a folder of its own.
struct SyncHistoryDb {
  SyncHistoryDb() : database(dir.filePath(QStringLiteral("history.mdb"))) {
    database.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(database.Open()) << database.LastError().toStdString();
  }
  int Count(const QString &sql, const TSqlParams &params = {}) {
    return database.SelectInteger(sql, -1, params);
  }
  QTemporaryDir dir;
  TADOSimpleBridge database;
};

// The service shared by the sessions of all installations. Both peers' threads answer here.
class SyncService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (u.Command == cmdSNemb && kept_.count(u.Sent.TypeWord)) {
      if (!keepSecond_) ++date_;
      keepSecond_ = false;
      if (refuseNext_ == u.Sent.TypeWord && passBeforeRefusing_-- == 0) {
        refuseNext_ = 0;
        ConfirmSentMessage(s, u.Sent, date_, 5, 0, 0);
        return;
      }
      records_.push_back(PeerUnits::Message{1, ++number_, kSyncUser, u.Sent.TypeWord, date_,
                                            u.Sent.Value, u.Sent.Text});
      ConfirmSentMessage(s, u.Sent, date_, 0, 1, number_);
      return;
    }
    if (u.Command == cmdSNemb && (u.Sent.TypeWord & 0xFF) == mbStoredObject &&
        u.Sent.Recipient == kSyncUser) {
      objects_[u.Sent.TypeWord] = StoredCopy{++date_, u.Sent.Text};
      ConfirmSentMessage(s, u.Sent, date_, 0, 1, ++plainNumber_);
      return;
    }
    if (u.Command == cmdGetHistoryByTime && u.Words.size() == 2) {
      starts_[u.Words[0]].push_back(u.Words[1]);
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : records_)
        if (m.TypeWord == u.Words[0] && m.Date >= u.Words[1]) found.push_back(m);
      ServeFound(s, cmdGetHistoryByTime, found);
      return;
    }
    // Two words, then (object, user, version known) for each object asked for.
    if (u.Command == cmdGetPM4 && u.Words.size() >= 2 && (u.Words.size() - 2) % 3 == 0) {
      std::vector<PeerUnits::Message> found;
      for (std::size_t i = 2; i < u.Words.size(); i += 3) {
        const std::int32_t id = u.Words[i];
        const auto held = objects_.find(id);
        const std::int32_t date = held == objects_.end() ? 0 : held->second.Date;
        if (u.Words[i + 1] != kSyncUser) continue;
        // An object the service never got is as unchanged as one the client has.
        if (held == objects_.end() || date == u.Words[i + 2])
          found.push_back(PeerUnits::Message{1, ++plainNumber_, kSyncUser, id, date,
                                             kOnlineObjNotChanged, {}});
        else
          found.push_back(
              PeerUnits::Message{1, ++plainNumber_, kSyncUser, id, date, 0, held->second.Text});
      }
      ServeFound(s, cmdGetPM4, found);
      return;
    }
    if (u.Command == cmdDELHISTORY) {
      for (std::size_t i = 0; i + 1 < u.Words.size(); i += 2) {
        deleted_.emplace_back(u.Words[i], u.Words[i + 1]);
        records_.erase(std::remove_if(records_.begin(), records_.end(),
                                      [&](const PeerUnits::Message &m) {
                                        return m.ServerId == u.Words[i] &&
                                               m.Number == u.Words[i + 1];
                                      }),
                       records_.end());
      }
      s.Send(PeerUnits::Ok());
      return;
    }
    AnswerPlainUnit(s, u, kSyncStart, plainNumber_);
  }
  // Another user's record, as if he had sent it to this one.
  void AddRecord(const PeerUnits::Message &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(m);
  }
  // The next record of the stream is refused by the server, once as many as pass have
  // been stored.
  void RefuseNext(std::int32_t typeWord, int pass = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseNext_ = typeWord;
    passBeforeRefusing_ = pass;
  }
  // The next record stored gets the date of the one before, as two stored within a second.
  void KeepSecond() {
    std::lock_guard<std::mutex> lock(mutex_);
    keepSecond_ = true;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> Deleted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deleted_;
  }
  // The start times the stream was asked for, in order.
  std::vector<std::int32_t> Starts(std::int32_t typeWord) {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_[typeWord];
  }
  std::size_t RecordCount(std::int32_t typeWord) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(),
                      [typeWord](const PeerUnits::Message &m) { return m.TypeWord == typeWord; }));
  }
  // The date of the object's copy; 0 while the service holds none.
  std::int32_t ObjectDate(std::uint32_t objectId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto held = objects_.find(static_cast<std::int32_t>(objectId));
    return held == objects_.end() ? 0 : held->second.Date;
  }
  std::int32_t LastDate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return date_;
  }

 private:
  struct StoredCopy {
    std::int32_t Date = 0;
    QByteArray Text;
  };
  // The chunk of what was found, when anything was, then the end of the answer.
  static void ServeFound(PeerSecureSession &s, std::uint8_t cmd,
                         const std::vector<PeerUnits::Message> &found) {
    if (!found.empty()) {
      s.Send(PeerUnits::FetchChunk(cmd, found));
      if (!s.Expect(PeerUnits::Ok())) return;
    }
    s.Send(PeerUnits::Ok());
  }

  const std::set<std::int32_t> kept_{rtNotes, rtComments, rtCallHistory};
  std::mutex mutex_;  // guards everything below
  std::vector<PeerUnits::Message> records_;
  std::map<std::int32_t, StoredCopy> objects_;
  std::vector<std::pair<std::int32_t, std::int32_t>> deleted_;
  std::map<std::int32_t, std::vector<std::int32_t>> starts_;
  std::int32_t date_ = kSyncStart;
  std::int32_t number_ = 100;
  std::int32_t plainNumber_ = 1000;
  std::int32_t refuseNext_ = 0;
  int passBeforeRefusing_ = 0;
  bool keepSecond_ = false;
};

// One installation of the user, signed in at its own session: its database, stored
// objects, notes with their comments and the call history, and the phone book over a catalog of
// its own. The stored objects go online only when asked, as their fetch is a test's own.
struct Installation : SyncHistoryDb {
  explicit Installation(SyncService &service)
      : peer(kSyncUser, kSyncPassword,
             [&service](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }),
        notepad(&objects),
        comments(notepad.Comments()),
        phoneBook(objects.GetObjInfo(OnlineObjId(okPhoneBook)),
                  catalogs.GetCatalog(cidPhoneContacts)) {
    objects.SetBridge(&database);
    notepad.SetBridge(&database);
    notepad.SetClient(&online);
    // As the phone wires its call history to the notepad's comments.
    comments.SetCallHistory(&calls);
    // As the program gives the directory's windows its one installation's comments: here
    // the first one made.
    if (!ElementCommentStoreUp.Get())
      commentStoreUp.emplace(ElementCommentStoreUp, comments.ElementStore());
    phoneBook.SyncPhoneBook();
    online.KeyPins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("pins.ini")));
    online.SetUser(kSyncUser, QString::fromLatin1(kSyncPassword));
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(peer.Port());
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
    online.SetOnlineKey(QStringLiteral("OnLine"));
    EXPECT_TRUE(PumpUntil([this] { return online.IsOnline(); })) << peer.Failures().toStdString();
  }
  ~Installation() {
    notepad.SetClient(nullptr);
    objects.SetClient(nullptr);
  }

  // As after a login: the note records since the newest known come and sending opens.
  bool Sync() {
    notepad.RequestSync();
    return PumpUntil([this] { return notepad.SyncState() == TControlNotepad::kSyncInStep; });
  }
  // The comments, then the call history, fetched as after a login.
  bool SyncComments() {
    comments.Fetch();
    return PumpUntil([this] {
      return comments.State() == TControlComments::kInStep &&
             calls.State() == TSyncCallHistory::kInStep;
    });
  }
  // The stored objects fetched afresh, as after the next sign-in; true once all came.
  bool SyncObjects() {
    objects.ResetSyncState();
    if (objects.Client() != &online) objects.SetClient(&online);
    else objects.RequestObjects(false);
    return PumpUntil([this] { return objects.GetObjInfo(OnlineObjId(okPhoneBook))->Received(); });
  }
  TOneNote *Note(std::int32_t id) { return notepad.Notes().FindById(id); }
  int RowState(std::int32_t id) {
    return Count(QStringLiteral("SELECT NT_STATE FROM NOTES WHERE NT_ID=?"), {id});
  }
  int History(const QString &where, const TSqlParams &params = {}) {
    return Count(QStringLiteral("SELECT count(*) FROM SYNCHISTORY WHERE ") + where, params);
  }

  MessagePeer peer;
  TOnlineObjContainer objects;
  TOnlineClient online;
  TSyncCallHistory calls;
  TControlNotepad notepad;
  TControlComments &comments;  // the notepad's
  TBaseCatalogClient catalogs;
  TPhoneBookSync phoneBook;
  std::optional<TWayUpInstall<TElementCommentStore>> commentStoreUp;
};
