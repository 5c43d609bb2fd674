/*
 * Runs login jobs against a test server and checks which key path they take, what they send and
 * how they fail. A login without a stored session key goes through RSA and proposes a new key; a
 * later one offers the id of the stored key. The server's own key is compared with the pinned one
 * on the way, and a mismatch ends the login until the user accepts the new key. Most tests log in,
 * exchange a keep-alive to prove the session works, call Finish and only then read the server's
 * record.
 */
#include <gtest/gtest.h>

#include "connection/UnitConnectionJobs.h"
#include "core/SDK/IniFiles.h"
#include "core/base/UnitStrUtils.h"
#include "tests/connection/LoginFixture.h"

namespace {

// Sends one request over the connection the login left open. A login that reports success while
// the two sides hold different keys would show up here.
void ExpectKeepAliveWorks(LoginRun &run) {
  TKeepConnectJob keep;
  keep.Execute(run.f.client);
  EXPECT_FALSE(keep.Failed()) << keep.ErrorText().toStdString();
}

}  // namespace

TEST(AuthJob, FirstLoginTakesKeyPathAndTheNextOffersTheStoredKey) {
  // The number given here is that of the logins the test makes.
  LoginRun run(AnswerKeepAlive, 2);
  auto first = run.Login();
  ASSERT_FALSE(first->Failed()) << first->ErrorText().toStdString();
  ExpectKeepAliveWorks(run);
  // Saved before the second login, so that the checks at the end can show that the id and the key
  // were reused.
  const std::int32_t issued = run.Cipher().KeyId();
  const QByteArray key = run.Cipher().SessionKey();

  auto second = run.Login();
  ASSERT_FALSE(second->Failed()) << second->ErrorText().toStdString();
  ExpectKeepAliveWorks(run);
  run.Finish();

  const PeerLoginServer::Record r = run.server.GetRecord();
  // -1 stands for no stored key. The second login offers the id issued in the first, takes the RC4
  // path and proposes no key of its own, so only one proposal is on record.
  EXPECT_EQ(r.OfferedKeyIds, (QList<std::int32_t>{-1, issued}));
  EXPECT_EQ(r.RsaLogins, 1);
  EXPECT_EQ(r.Rc4Logins, 1);
  EXPECT_EQ(r.ProposedKeys, QList<QByteArray>{key});
  EXPECT_EQ(run.Cipher().KeyId(), issued);
  EXPECT_EQ(run.pins->PinnedKey(run.Address()), run.server.Modulus());
}

TEST(AuthJob, NewSessionKeyFromTheServerKeysTheNextUnits) {
  LoginRun run(AnswerKeepAlive, 2);
  ASSERT_FALSE(run.Login()->Failed());
  ExpectKeepAliveWorks(run);
  const QByteArray oldKey = run.Cipher().SessionKey();
  PeerLoginServer::Options renew;
  renew.RenewKey = true;
  // Set between the logins, so the first one still gets an ordinary key and only the second has it
  // renewed.
  run.server.SetOptions(renew);

  auto job = run.Login();
  ASSERT_FALSE(job->Failed()) << job->ErrorText().toStdString();
  ExpectKeepAliveWorks(run);
  run.Finish();
  const PeerLoginServer::Record r = run.server.GetRecord();
  ASSERT_EQ(r.IssuedKeyIds.size(), 2);
  // Index 1 is the id issued in the second login; the client must have dropped the first id along
  // with its key.
  EXPECT_EQ(run.Cipher().KeyId(), r.IssuedKeyIds[1]);
  EXPECT_NE(run.Cipher().SessionKey(), oldKey);
}

TEST(AuthJob, RefusedSessionKeysAreReplacedButNotForEver) {
  {
    LoginRun run(AnswerKeepAlive);
    PeerLoginServer::Options o;
    o.InvalidSKRounds = 3;
    run.server.SetOptions(o);
    auto job = run.Login();
    ASSERT_FALSE(job->Failed()) << job->ErrorText().toStdString();
    ExpectKeepAliveWorks(run);
    run.Finish();
    const QList<QByteArray> keys = run.server.GetRecord().ProposedKeys;
    // Three refused rounds and the one that is accepted make four proposals. They must all differ:
    // offering a refused key again would shrink the set below four.
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(QSet<QByteArray>(keys.begin(), keys.end()).size(), 4);
    EXPECT_EQ(keys.last(), run.Cipher().SessionKey());
  }
  LoginRun run;
  PeerLoginServer::Options o;
  // Far more refusals than the client puts up with, so it is the client's own limit,
  // kMaxInvalidSKRounds, that ends the exchange.
  o.InvalidSKRounds = 1000;
  run.server.SetOptions(o);
  auto job = run.Login();
  // The kind is esNone although the login failed, so the message text is what identifies this
  // failure.
  EXPECT_EQ(job->ErrorKind(), esNone);
  EXPECT_TRUE(job->ErrorText().contains(QStringLiteral("отклонил ключ сессии")));
  run.Finish();
  EXPECT_EQ(run.server.GetRecord().ProposedKeys.size(), kMaxInvalidSKRounds);
  EXPECT_EQ(run.Cipher().KeyId(), 0);  // the next login offers -1
}

TEST(AuthJob, ServerRefusalsCarryTheServerCodeAndText) {
  struct Case {
    const char *name;
    std::int32_t user;
    QString password;
    std::function<void(PeerLoginServer &)> setUp;
    // Logs in once with the right password beforehand, so that the attempt under test goes by the
    // stored key instead of RSA.
    bool afterStoredKey;
    int code;
    QString text;
  };
  const std::vector<Case> cases = {
      {"wrong password, key path", kTestUser, "wrong", {}, false, 11, "Неверный пароль"},
      {"wrong password, stored key", kTestUser, "wrong", {}, true, 11, "Неверный пароль"},
      {"unknown user", 777, "secret", {}, false, 12, "Несуществующий id пользователя"},
      {"already online", kTestUser, "secret",
       [](PeerLoginServer &s) { s.SetAlreadyOnline(kTestUser); }, false, 17,
       "Уже работает клиент с таким id"},
      {"wrong version", kTestUser, "secret",
       [](PeerLoginServer &s) {
         PeerLoginServer::Options o;
         o.Version = 771;
         s.SetOptions(o);
       },
       false, 10, "Недопустимая версия протокола"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new run for each case keeps the options, online users and stored keys of one from reaching
    // the next.
    LoginRun run({}, c.afterStoredKey ? 2 : 1);
    if (c.afterStoredKey) {
      ASSERT_FALSE(run.Login()->Failed());
    }
    // Comes after the preparatory login, which must not be affected; cases without a setup leave
    // the function empty and skip it.
    if (c.setUp) c.setUp(run.server);
    auto job = run.Login(c.user, c.password);
    EXPECT_EQ(job->ErrorKind(), esServer);
    EXPECT_EQ(job->ErrorCode(), c.code);
    EXPECT_EQ(job->ErrorText(), c.text);
    run.Finish();
  }
}

// A password of 40 characters logs in against a server that knows only its first 32, so the rest
// is cut off without an error. Cyrillic text is sent in code page 1251, one byte a letter, and an
// empty password still fills a block of the full size.
TEST(AuthJob, PasswordBlockHoldsAtMostThirtyTwoBytes) {
  struct Case {
    QString password;
    QByteArray serverPassword;
  };
  const std::vector<Case> cases = {
      {QString(), QByteArray()},
      {QString(32, u'a'), QByteArray(32, 'a')},
      {QString(40, u'b'), QByteArray(32, 'b')},
      {QStringLiteral("пароль"), WideToAnsi1251(QStringLiteral("пароль"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    EXPECT_EQ(MakePasswordBlock(c.password).size(), kPasswordBlockSize);
    LoginRun run(AnswerKeepAlive, 2);
    run.server.AddUser(kTestUser, c.serverPassword);
    // Both paths: the block under RSA, then under the stored key.
    for (int i = 0; i < 2; ++i) {
      auto job = run.Login(kTestUser, c.password);
      EXPECT_FALSE(job->Failed()) << job->ErrorText().toStdString();
      ExpectKeepAliveWorks(run);
    }
    run.Finish();
  }
}

TEST(AuthJob, HelloIsReportedAndALostArbitrationGivesUp) {
  LoginRun run;
  std::int32_t serverTime = 0;
  // Built by hand instead of through run.Login, because the handler has to be in place before
  // Execute.
  auto job = std::make_unique<TAuthJob>(kTestUser, QStringLiteral("secret"), 1);
  job->KeyPins = run.pins;
  job->OnHelloReceived = [&](TAuthJob &, std::int32_t third, std::int32_t fourth,
                             std::int32_t time) {
    EXPECT_EQ(third, 3);
    EXPECT_EQ(fourth, 4);
    serverTime = time;
    // Returning false makes the job give up: it ends with user error 3 and the connection is
    // closed.
    return false;
  };
  run.f.client.ConnectSocket();
  job->Execute(run.f.client);
  EXPECT_EQ(serverTime, 1700000000);
  EXPECT_EQ(job->ErrorKind(), esUser);
  EXPECT_EQ(job->ErrorCode(), 3);
  EXPECT_FALSE(run.f.client.Connected());

  // The second half needs a peer that says nothing: it pauses for 600 while the client waits 100
  // for the first byte, so the client's timeout comes first.
  TestMessageServer silent(ScriptOf({PeerStep::Pause(600)}));
  ClientFixture quiet(silent.Port());
  quiet.client.SetFirstByteTimeout(100);
  quiet.client.ConnectSocket();
  TAuthJob timedOut(kTestUser, QStringLiteral("secret"), 1);
  timedOut.Execute(quiet.client);
  EXPECT_EQ(timedOut.ErrorCode(), 7);
  EXPECT_EQ(timedOut.ErrorText(), "Истекло время выполнения операции");
  quiet.client.Disconnect();
  EXPECT_TRUE(silent.WaitFinished(3000));
  run.Finish();
}

TEST(AuthJob, ServerKeyIsPinnedAndAChangedOneRefusedUntilAccepted) {
  LoginRun run(AnswerKeepAlive, 3);
  // 128 bytes that differ from the test server's modulus, so that the login finds another key
  // pinned at its address.
  const QByteArray earlier = QByteArray(127, '\x5A').prepend('\xC3');
  // What an earlier run saw at this address.
  ASSERT_EQ(run.pins->Check(run.Address(), earlier), TKeyPinResult::kPinnedNow);

  auto refused = run.Login();
  EXPECT_EQ(refused->ErrorKind(), esNone);
  EXPECT_TRUE(refused->ErrorText().startsWith(
      QStringLiteral("Ключ сервера %1 не совпадает с сохранённым").arg(run.Address())));
  EXPECT_TRUE(run.f.Log().join(u'\n').contains(refused->ErrorText()));
  // A refusal leaves the pin as it was and keeps the server's key aside, which is what
  // AcceptRefusedKey works from later.
  EXPECT_EQ(run.pins->PinnedKey(run.Address()), earlier);
  EXPECT_EQ(run.pins->RefusedKey(run.Address()), run.server.Modulus());

  // Refused again on the next attempt: nothing changes without the user.
  EXPECT_TRUE(run.Login()->Failed());

  // Accepting clears the refused key, and the next login passes with the server unchanged.
  ASSERT_TRUE(run.pins->AcceptRefusedKey(run.Address()));
  EXPECT_TRUE(run.pins->RefusedKey(run.Address()).isEmpty());
  auto accepted = run.Login();
  EXPECT_FALSE(accepted->Failed()) << accepted->ErrorText().toStdString();
  ExpectKeepAliveWorks(run);
  run.Finish();
  // Neither refused login sent anything after the key id.
  EXPECT_EQ(run.peer.Received(0).size(), 16);
  EXPECT_EQ(run.peer.Received(1).size(), 16);
}

TEST(AuthJob, AnUnreadablePinIsRefusedLikeAChangedKey) {
  // The first value is not hexadecimal at all; the second has only hex digits, but five of them,
  // so they do not pair up into bytes.
  for (const char *stored : {"not a key", "a1b2c"}) {
    SCOPED_TRACE(stored);
    LoginRun run(AnswerKeepAlive, 2);
    // Written straight to the file, since the pins object is not used to store such text, and
    // before the login that has to read it.
    TIniFile(run.pins->FileName())
        .WriteString(QString::fromLatin1(kServerKeysSection), run.Address(),
                     QString::fromLatin1(stored));
    auto refused = run.Login();
    EXPECT_EQ(refused->ErrorKind(), esNone);
    EXPECT_TRUE(refused->ErrorText().startsWith(
        QStringLiteral("Сохранённый ключ сервера %1 повреждён").arg(run.Address())))
        << refused->ErrorText().toStdString();
    // Not pinned again behind the user's back.
    EXPECT_EQ(TIniFile(run.pins->FileName())
                  .ReadString(QString::fromLatin1(kServerKeysSection), run.Address(), QString())
                  .toStdString(),
              stored);
    EXPECT_EQ(run.pins->RefusedKey(run.Address()), run.server.Modulus());

    // Accepting also works over a damaged entry: the server's key takes its place.
    ASSERT_TRUE(run.pins->AcceptRefusedKey(run.Address()));
    auto accepted = run.Login();
    EXPECT_FALSE(accepted->Failed()) << accepted->ErrorText().toStdString();
    ExpectKeepAliveWorks(run);
    run.Finish();
    EXPECT_EQ(run.pins->PinnedKey(run.Address()), run.server.Modulus());
  }
}

TEST(AuthJob, KeyBlockShorterThanTheModulusEndsTheLogin) {
  LoginRun run;
  PeerLoginServer::Options o;
  // Only the first 64 bytes of the modulus are sent. The login ends with user error 2 after the
  // client's first 16 bytes, and the partial key is not pinned.
  o.KeyBlock = run.server.Modulus().left(64);
  run.server.SetOptions(o);
  auto job = run.Login();
  EXPECT_EQ(job->ErrorKind(), esUser);
  EXPECT_EQ(job->ErrorCode(), 2);
  run.Finish();
  EXPECT_EQ(run.peer.Received(0).size(), 16);
  EXPECT_TRUE(run.pins->PinnedKey(run.Address()).isEmpty());
}
