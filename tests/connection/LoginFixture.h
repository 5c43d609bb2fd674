// A login peer and a client aimed at it, with the server keys pinned in a settings file
// of a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "tests/connection/ClientFixture.h"
#include "tests/peers/PeerLogin.h"
#include "connection/UnitAuthJob.h"
#include "connection/UnitRC4crypt.h"
#include "connection/UnitServerKeyPins.h"

inline constexpr std::int32_t kTestUser = 501;
inline const QByteArray kTestPassword = "secret";

struct LoginRun {
  // afterLogin runs on the peer for every session whose login succeeded.
  explicit LoginRun(std::function<void(PeerSecureSession &)> afterLogin = {}, int sessions = 1)
      : peer(server.Script(std::move(afterLogin)), sessions),
        f(peer.Port()),
        pins(std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")))) {
    server.AddUser(kTestUser, kTestPassword);
    f.client.SetReadTimeout(3000);
  }
  QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(peer.Port()); }

  // Connects, logs in and, when the login succeeded, switches the session cipher on
  // as the connection thread does.
  std::unique_ptr<TAuthJob> Login(std::int32_t user = kTestUser,
                                  const QString &password = QString::fromLatin1(kTestPassword)) {
    auto job = std::make_unique<TAuthJob>(user, password, 1);
    job->KeyPins = pins;
    if (f.client.Connected()) f.client.Disconnect();
    f.client.ConnectSocket();
    job->Execute(f.client);
    if (!job->Failed()) f.client.SetEncryptionOn(true);
    return job;
  }
  void Finish() {
    f.client.Disconnect();
    EXPECT_TRUE(peer.WaitFinished(8000));
    EXPECT_EQ(peer.Failures(), "");
  }
  TRC4crypt &Cipher() { return TRC4crypt::Of(f.client); }

  QTemporaryDir dir;
  PeerLoginServer server;
  TestMessageServer peer;
  ClientFixture f;
  std::shared_ptr<TServerKeyPins> pins;
};

// The peer's side of a keep-alive: proves both ciphers agree from position 0.
inline void AnswerKeepAlive(PeerSecureSession &s) {
  if (s.Expect(PeerUnits::Ok())) s.Send(PeerUnits::Ok());
}
