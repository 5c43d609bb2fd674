// The forum boards of a test message service on loopback, and one installation of the
// user against it: a real history database, the directory's forums catalog, the stored
// objects, the registration with its rights, and the forum controller over all of them.
// The service subscribes, serves notices by time and by numbers, pushes, and keeps (or
// refuses, or drops the session on) the user's read-mark records.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitServerKeyPins.h"
#include "forums/UnitForumController.h"
#include "forums/UnitForumReadingSynch.h"
#include "tests/forums/ForumFixture.h"
#include "tests/messenger/MessagePeer.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <set>

inline const QByteArray kForumPassword = "secret";

struct TBoard {
  std::int32_t Id;
  const char *Caption;
  std::int32_t MsgType;
  const char *Content;  // beyond the message type
};
inline const TBoard kBoards[] = {
    {1, "Продажа зерна", 4101, "<important>1</important><defsubscribe>1</defsubscribe>"},
    {2, "Покупка зерна", 4102, "<defsubscribe>1</defsubscribe>"},
    {3, "Аналитика", 4103, "<rights>analytics,vip</rights><defsubscribe>1</defsubscribe>"},
};
inline std::int32_t BoardWord(std::int32_t forumId) {
  return MakeMsgType(kBoards[forumId - 1].MsgType, mbBoard);
}

class ForumService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::unique_lock<std::mutex> lock(mutex_);
    units_.push_back(u);
    if ((u.Command == cmdSubscribePM || u.Command == cmdUnSubscribePM) && u.Words.size() == 4) {
      subscriptions_.emplace_back(u.Command, u.Words[3]);
    } else if (u.Command == cmdSNemb && GetMsgBaseType(u.Sent.TypeWord) == mbBoard) {
      // A notice or a deletion the user sends: kept, so that fetches bring it back.
      const std::int32_t date = ++date_;
      sent_.push_back(u.Sent);
      notices_.push_back(PeerUnits::Message{1, ++number_, kOwnUser, u.Sent.TypeWord, date, -1, u.Sent.Text});
      ConfirmSentMessage(s, u.Sent, date, 0, 1, number_);
      return;
    } else if (u.Command == cmdGetInfoT && u.Words.size() == 2) {
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : notices_)
        if (m.TypeWord == u.Words[0] && m.Date >= u.Words[1]) found.push_back(m);
      return Serve(s, cmdGetInfoT, found);
    } else if (u.Command == cmdGetInfoN && u.Words.size() >= 2) {
      std::map<std::int32_t, std::int32_t> known;
      for (std::size_t i = 2; i + 1 < u.Words.size(); i += 2) known[u.Words[i]] = u.Words[i + 1];
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : notices_)
        if (m.TypeWord == u.Words[0] && m.Number > known[m.ServerId]) found.push_back(m);
      return Serve(s, cmdGetInfoN, found);
    } else if (u.Command == cmdGetHistoryByTime && u.Words.size() == 2 &&
               u.Words[0] == rtBoardReadMarks) {
      std::vector<PeerUnits::Message> found;
      for (const PeerUnits::Message &m : marks_)
        if (m.Date >= u.Words[1]) found.push_back(m);
      return Serve(s, cmdGetHistoryByTime, found);
    } else if (u.Command == cmdSNemb && u.Sent.TypeWord == rtBoardReadMarks) {
      ++markSends_;
      held_.wait_for(lock, std::chrono::seconds(10), [this] { return !holdMarks_; });
      if (dropMarks_) {
        dropMarks_ = false;
        s.Raw().Abort();
        return;
      }
      const std::int32_t date = ++date_;
      if (refuseMarks_) {
        refuseMarks_ = false;
        ConfirmSentMessage(s, u.Sent, date, 5, 0, 0);
        return;
      }
      marks_.push_back(
          PeerUnits::Message{1, ++number_, kOwnUser, rtBoardReadMarks, date, 0, u.Sent.Text});
      ConfirmSentMessage(s, u.Sent, date, 0, 1, number_);
      return;
    } else if (u.Command == cmdGetPM4 && u.Words.size() >= 2) {
      // Every stored object as the client holds it: nothing newer here.
      std::vector<PeerUnits::Message> found;
      for (std::size_t i = 2; i + 2 < u.Words.size(); i += 3)
        found.push_back(PeerUnits::Message{1, ++plain_, kOwnUser, u.Words[i], u.Words[i + 2],
                                           kOnlineObjNotChanged, {}});
      return Serve(s, cmdGetPM4, found);
    } else if (u.Command == cmdSNemb && u.Sent.TypeWord == std::int32_t(kForumSubscriptionsObject)) {
      uploads_.push_back(u.Sent.Text);
    }
    AnswerPlainUnit(s, u, kDay, plain_);
  }

  void AddNotice(const PeerUnits::Message &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(m);
  }
  void AddMarks(const PeerUnits::Message &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    marks_.push_back(m);
  }
  void RefuseNextMarks() {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseMarks_ = true;
  }
  void DropOnNextMarks() {
    std::lock_guard<std::mutex> lock(mutex_);
    dropMarks_ = true;
  }
  // Holds the answer to read-mark records until released.
  void HoldMarks(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holdMarks_ = on;
    }
    held_.notify_all();
  }
  std::vector<std::pair<std::uint8_t, std::int32_t>> Subscriptions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscriptions_;
  }
  // The fetch requests of notices: command and words.
  std::vector<PeerClientUnit> Fetches() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PeerClientUnit> fetches;
    for (const PeerClientUnit &u : units_)
      if (u.Command == cmdGetInfoT || u.Command == cmdGetInfoN) fetches.push_back(u);
    return fetches;
  }
  // The read-mark records kept, and how many sends came.
  std::vector<TReadMarks> Marks() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TReadMarks> kept;
    for (const PeerUnits::Message &m : marks_)
      if (m.Sender == kOwnUser) kept.push_back(ReadReadMarks(m.Text));
    return kept;
  }
  int MarkSends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return markSends_;
  }
  // What the user sent to the boards, in order.
  std::vector<PeerSentMessage> SentNotices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::vector<QByteArray> Uploads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
  }

 private:
  void Serve(PeerSecureSession &s, std::uint8_t cmd, const std::vector<PeerUnits::Message> &found) {
    if (!found.empty()) {
      s.Send(PeerUnits::FetchChunk(cmd, found));
      if (!s.Expect(PeerUnits::Ok())) return;
    }
    s.Send(PeerUnits::Ok());
  }

  std::mutex mutex_;  // guards everything below
  std::condition_variable held_;
  std::vector<PeerClientUnit> units_;
  std::vector<PeerUnits::Message> notices_;
  std::vector<PeerUnits::Message> marks_;
  std::vector<std::pair<std::uint8_t, std::int32_t>> subscriptions_;
  std::vector<QByteArray> uploads_;
  std::vector<PeerSentMessage> sent_;
  std::int32_t date_ = kDay + 1000;
  std::int32_t number_ = 5000;
  std::int32_t plain_ = 9000;
  int markSends_ = 0;
  bool refuseMarks_ = false;
  bool dropMarks_ = false;
  bool holdMarks_ = false;
};

// The tray notice as the controller asks for it.
struct FakeTray : TForumNoticeTray {
  void ShowImportantNotice(std::int32_t forumId, const QString &) override {
    shown.insert(forumId);
    ++raised;
  }
  void RemoveImportantNotice(std::int32_t forumId) override { shown.erase(forumId); }
  std::set<std::int32_t> shown;
  int raised = 0;  // every raise, also of a notice already shown
};

// One installation of the user; Connect goes online and hands the controller the database.
struct ForumInstallation {
  // shared: the program's one controller, which the board view and the editors use.
  explicit ForumInstallation(ForumService &service, const QString &rights = {},
                             const QString &file = {}, bool shared = false)
      : db(file.isEmpty() ? dir.filePath(QStringLiteral("history.mdb")) : file),
        hold{shared},
        ownController(shared ? nullptr : std::make_unique<TForumController>()),
        controller(shared ? *AcquireForumController() : *ownController),
        peer(kOwnUser, kForumPassword,
             [&service](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }),
        trayUp(controller.NoticeTray, tray) {
    db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(db.Open()) << db.LastError().toStdString();
    UseWriteAheadLog(db);
    TCatalogForums &forums =
        *dynamic_cast<TCatalogForums *>(catalogs.GetOrCreateCatalog(cidForums));
    for (const TBoard &b : kBoards)
      forums.AddElement(b.Id, QString::fromUtf8(b.Caption), 0,
                        QStringLiteral("<msg_type>%1</msg_type>").arg(b.MsgType) +
                            QString::fromUtf8(b.Content));
    auto trader = std::make_unique<TTrader>(kOwnUser, QByteArray(), QStringLiteral("test"));
    trader->Rights = rights;
    registration.SetActiveTrader(std::move(trader));
    objects.SetBridge(&db);
    controller.SetClient(&online);
    controller.SetCatalogClient(&catalogs);
    controller.SetOnlineObjects(&objects);
    controller.SetRegistration(&registration);
    online.KeyPins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("pins.ini")));
    online.SetUser(kOwnUser, QString::fromLatin1(kForumPassword));
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(peer.Port());
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
  }
  ~ForumInstallation() {
    controller.SetDatabase(nullptr);
    objects.SetClient(nullptr);
  }
  bool Connect() {
    online.SetOnlineKey(QStringLiteral("OnLine"));
    if (!PumpUntil([this] { return online.IsOnline(); })) return false;
    objects.SetClient(&online);
    controller.SetDatabase(&db);
    return PumpUntil([this] { return controller.IsSubscribed(); });
  }
  TForumElement &Forum(std::int32_t id) {
    return *dynamic_cast<TForumElement *>(catalogs.FindElement(id, cidForums));
  }
  int Count(const QString &sql, const TSqlParams &params = {}) {
    return db.SelectInteger(sql, -1, params);
  }

  QTemporaryDir dir;
  TADOSimpleBridge db;
  TBaseCatalogClient catalogs;
  TOnlineObjContainer objects;
  TRegContainer registration;
  TOnlineClient online;
  struct THold {
    bool shared;
    ~THold() {
      if (shared) ReleaseForumController();
    }
  } hold;
  std::unique_ptr<TForumController> ownController;
  TForumController &controller;
  FakeTray tray;
  MessagePeer peer;
  TWayUpInstall<TForumNoticeTray> trayUp;
};
