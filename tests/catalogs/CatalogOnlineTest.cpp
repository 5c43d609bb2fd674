// The directory kept in step with a message server: the receiver on a real online
// client against the test peer, over an encrypted session on loopback, twice on the
// same catalog database (a first start, then a restart).
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/UnitDbBridges.h"
#include "tests/catalogs/CatalogMessageBuilder.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

using B = CatalogMessageBuilder;
using PeerUnits::Message;

// Used twice, in the peer's account list and in the client's SetUser, so the scripted login
// accepts the client.
constexpr std::int32_t kUser = 501;
const QByteArray kPassword = "secret";
// One word serves as the type of the messages, in the subscription the peer expects and in both
// fetch requests, so these must change together.
const std::int32_t kCatalogWord = MakeMsgType(300, mbBoard);

QByteArray Words(std::initializer_list<std::int32_t> words) {
  QByteArray out;
  for (const std::int32_t w : words) out += PeerUnits::Int32(w);
  return out;
}

// The time rises with the number, message 3 being stamped 1700000003, so order by time and order
// by number agree. The leading 1 is also what StoredNumber asks for as IM_SERID.
Message CatalogMessage(std::int32_t number, std::int32_t sender, const B &records) {
  return Message{1, number, sender, kCatalogWord, 1700000000 + number, 0, records.Text()};
}

// A message server that logs the user in, confirms his status and the subscription to
// the catalogs, then runs the rest of the script.
struct CatalogServer {
  // The steps form one conversation: login, the client's first message read and confirmed, the
  // subscription matched word for word, its confirmation. A step that fails ends the script at
  // once, so the test's own part runs only on a subscribed session.
  explicit CatalogServer(std::function<void(PeerSecureSession &)> afterSubscription)
      : peer([this, after = std::move(afterSubscription)](PeerSession &s) {
          std::unique_ptr<PeerSecureSession> secure = login.Login(s);
          if (!secure) return;
          PeerSentMessage status;
          if (!ReadSentMessage(*secure, status)) return;
          ConfirmSentMessage(*secure, status, 1700000000, 0, 1, 100);
          if (!secure->Expect(PeerUnits::Cmd(cmdSubscribePM) + Words({0, 0, kCatalogWord, 300})))
            return;
          secure->Send(PeerUnits::Confirmation(0, 0, kCatalogWord, 0, 0, 0));
          after(*secure);
          secure->Read(1, 5000);  // until the client goes
        }) {
    login.AddUser(kUser, kPassword);
  }
  // Declared before the peer, whose script calls it: members are built in this order and destroyed
  // in reverse, so the login data outlives the peer.
  PeerLoginServer login;
  TestMessageServer peer;
};

// The part of the program that keeps the directory: catalog client, online client and
// the receiver bound to both, as the main form wires them.
struct DirectoryProgram {
  // Wires everything before anything can arrive: store opened, receiver bound to the catalog and
  // the online client, then user, host and port. Tests only need to pump events afterwards.
  DirectoryProgram(const QString &folder, std::uint16_t port,
                   const std::shared_ptr<TServerKeyPins> &pins) {
    SetUsersCatalog(catalog.GetOrCreateCatalog(cidUsers));
    catalog.SetDataFolder(folder);
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor. If the store fails to open, the failure is recorded and the set-up goes on.
    EXPECT_TRUE(catalog.Bridge().Open());
    receiver.OnLog = [this](TOvantCatalogRcv *, const QString &text) { Log(text); };
    receiver.SetCatalogClient(&catalog);
    receiver.ActivateGroup(0);
    receiver.SetClient(&online);
    receiver.SetRegistered(true);
    online.KeyPins = pins;
    online.OnLog = [this](QObject *, const QString &text) { Log(text); };
    online.SetUser(kUser, QString::fromLatin1(kPassword));
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(port);
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
    online.Intervals.StartSubscribersMs = 50;
    // Comes last, once handlers, login and server address are in place; the test later withdraws
    // the key to end the connection.
    online.SetOnlineKey(QStringLiteral("OnLine"));
  }

  void Log(const QString &text) {
    std::lock_guard<std::mutex> lock(mutex);
    log << text;
  }
  // Takes the same lock as Log, since the test polls it while other threads may still be adding
  // lines.
  bool LogHas(const QString &part) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.contains(part); });
  }
  // Type 300 is the number kCatalogWord is made from. The -1 stands for no stored number, so
  // waiting for 3 or 5 cannot succeed on an empty table.
  int StoredNumber() {
    return catalog.Bridge().SelectInteger(
        QStringLiteral("SELECT IM_NUMID FROM INFOMSG WHERE IM_TYPE=300 AND IM_SERID=1"), -1);
  }

  // The model and the store, each as lines of "catalog:element name deleted parent".
  QString ModelText() {
    QStringList lines;
    // Orgs, users and regions have ids 1, 2 and 3, so this order gives the lines in the order of
    // StoreText's ORDER BY, and the two texts can be compared as plain strings.
    for (const int id : {cidOrgs, cidUsers, cidRegions, cidSettings}) {
      const TBaseCatalog *c = catalog.GetCatalog(id);
      for (int i = 0; c && i < c->Count(); ++i) {
        const TBaseElement *e = c->GetItem(i);
        // Skipped here but not in StoreText, which prints each row of ELEMENTS. Equal texts
        // therefore also show that placeholders and the system user have no row there.
        if (e->IsPlaceholder() || (id == cidUsers && e->ID() == TCatalogUsers::kSystemUserID))
          continue;
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(GetElementRefText(e), e->Name())
                     .arg(int(e->IsDeleted()))
                     .arg(GetElementRefText(e->GetTreeParent()));
      }
    }
    return lines.join('\n');
  }
  // The left join keeps elements without a parent link; their link columns are null, read as 0 and
  // printed as "nil". Region 55 gives "3:55 Омская область 0 nil", while org 7, linked under it
  // with tag 1, ends in "3:55". EL_STATE is printed as a number, to match the model's 0 or 1 for
  // deleted.
  QString StoreText() {
    QStringList lines;
    TBridgeSelect rows(catalog.Bridge());
    rows.Open(QStringLiteral(
        "SELECT E.EL_CAT_ID, E.EL_ID, E.EL_NAME, E.EL_STATE, L.LINK_CAT_ID_1, L.LINK_EL_ID_1 "
        "FROM ELEMENTS E LEFT JOIN LINKS L ON L.LINK_CAT_ID_2=E.EL_CAT_ID AND "
        "L.LINK_EL_ID_2=E.EL_ID AND L.LINK_TAG=1 ORDER BY E.EL_CAT_ID, E.EL_ID"));
    for (; !rows.Eof(); rows.Next()) {
      const QString parent =
          rows.FieldAsInteger(4) == 0
              ? QStringLiteral("nil")
              : QStringLiteral("%1:%2").arg(rows.FieldAsInteger(4)).arg(rows.FieldAsInteger(5));
      lines << QStringLiteral("%1:%2 %3 %4 %5")
                   .arg(rows.FieldAsInteger(0))
                   .arg(rows.FieldAsInteger(1))
                   .arg(rows.FieldAsString(2))
                   .arg(rows.FieldAsInteger(3))
                   .arg(parent);
    }
    return lines.join('\n');
  }

  // Declared in the order of the main form's start; freed in reverse: the receiver
  // first, the catalog client last.
  TBaseCatalogClient catalog;
  TOnlineClient online;
  TOvantCatalogRcv receiver;
  std::mutex mutex;  // log lines come from connection and worker threads
  QStringList log;
};

// Runs the event loop of the calling thread between checks, so that queued work gets done while
// the test waits. The condition is tried many times and once more after the time runs out, so it
// must have no side effects.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The first start has no stored number and asks by time from 0; the restart asks by number after
// 3. Message 4 is acknowledged but refused, so it must not move the stored number, and the
// restart's request proves that it did not.
TEST(CatalogOnline, FirstStartByTimeThenRestartByNumbersWithPushesInBetween) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto pins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));

  const Message first =
      CatalogMessage(1, 101,
                     B().Element(B::Insert, cidRegions, 55, QStringLiteral("Омская область"))
                         .Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"))
                         .Link(B::Insert, cidRegions, 55, cidOrgs, 7, 1));
  // The link names org 7, which came with the first message, so the two chunks must be applied in
  // order.
  const Message second =
      CatalogMessage(2, 0,
                     B().Element(B::Insert, cidUsers, 20001, QStringLiteral("Петров"),
                                 QStringLiteral("<user_phone>8 3812 24-15-16</user_phone>"))
                         .Link(B::Insert, cidOrgs, 7, cidUsers, 20001, 1));
  const Message renamed =
      CatalogMessage(3, 101, B().Element(B::Update, cidOrgs, 7, QStringLiteral("ООО Элеватор №1")));
  // Built like the others but sent by 45000 instead of 101 or 0. It must leave no settings element
  // 9 and a line in the log.
  const Message forged = CatalogMessage(
      4, 45000,
      B().Element(B::Insert, cidSettings, 9, QStringLiteral("servers"),
                  QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE>"
                                 "<Count>1</Count><ip_1>203.0.113.9</ip_1>")));
  {
    // Server and program live in an inner block, so both are gone before the second program opens
    // the same database folder.
    CatalogServer server([&](PeerSecureSession &s) {
      if (!ServeFetch(s, PeerUnits::Cmd(cmdGetInfoT) + Words({kCatalogWord, 0}), cmdGetInfoT,
                      {PeerChunk{{first}, false}, PeerChunk{{second}, true}}))
        return;
      PushMessage(s, renamed);
      // The rename must be acknowledged before message 4 is pushed, which keeps the two from
      // overlapping.
      if (!ExpectAcknowledgement(s, renamed)) return;
      PushMessage(s, forged);
      ExpectAcknowledgement(s, forged);
    });
    DirectoryProgram program(dir.path(), server.peer.Port(), pins);
    // Waits for the refusal in the log as well as for the new name. Without it, the later check
    // that element 9 is absent could pass merely because message 4 had not arrived.
    ASSERT_TRUE(PumpUntil([&] {
      const TBaseElement *org = program.catalog.FindElement(7, cidOrgs);
      return org && org->Name() == QStringLiteral("ООО Элеватор №1") &&
             program.LogHas(QStringLiteral("Отклонено изменение каталога"));
    })) << program.log.join('\n').toStdString();
    EXPECT_TRUE(program.receiver.IsSubscribed());
    EXPECT_TRUE(PumpUntil([&] { return program.StoredNumber() == 3; }));
    EXPECT_EQ(program.catalog.FindElement(9, cidSettings), nullptr) << "an ordinary user's change";
    EXPECT_EQ(program.ModelText(), program.StoreText());
    EXPECT_EQ(program.ModelText(), QStringLiteral("1:7 ООО Элеватор №1 0 3:55\n"
                                                  "2:20001 Петров 0 1:7\n"
                                                  "3:55 Омская область 0 nil"));
    // Must come before the wait: the peer's script ends in a read that lasts until the client
    // goes.
    program.online.SetOnlineKey(QString());
    ASSERT_TRUE(server.peer.WaitFinished(10000));
    EXPECT_TRUE(server.peer.Failures().isEmpty()) << server.peer.Failures().toStdString();
  }

  const Message removed = CatalogMessage(5, 101, B().Element(B::Delete, cidUsers, 20001));
  // The request must carry 1 and 3, the pair the first run left in the store; any other number
  // makes the peer report a failure.
  CatalogServer restarted([&](PeerSecureSession &s) {
    ServeFetch(s, PeerUnits::Cmd(cmdGetInfoN) + Words({kCatalogWord, 8, 1, 3}), cmdGetInfoN,
               {PeerChunk{{removed}, false}});
  });
  DirectoryProgram program(dir.path(), restarted.peer.Port(), pins);
  EXPECT_NE(program.catalog.FindElement(20001, cidUsers), nullptr)
      << "loaded from the store at start";
  // A deletion keeps the element in the model and sets its flag, so the test waits for IsDeleted
  // and not for a null result.
  ASSERT_TRUE(PumpUntil([&] {
    const TBaseElement *user = program.catalog.FindElement(20001, cidUsers);
    return user && user->IsDeleted();
  })) << program.log.join('\n').toStdString();
  EXPECT_TRUE(PumpUntil([&] { return program.StoredNumber() == 5; }));
  EXPECT_EQ(program.ModelText(), program.StoreText());
  program.online.SetOnlineKey(QString());
  ASSERT_TRUE(restarted.peer.WaitFinished(10000));
  EXPECT_TRUE(restarted.peer.Failures().isEmpty()) << restarted.peer.Failures().toStdString();
}

}  // namespace
