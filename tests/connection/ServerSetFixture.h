// Several login peers at once, the way a user's server list is, and a Qt application
// object on the test's thread so that hand-backs, timers and posted events run.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/UnitClientContainer.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitServerKeyPins.h"
#include "core/UnitOvantHandler.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

inline constexpr std::int32_t kSetUser = 501;
inline const QByteArray kSetPassword = "secret";

// One stand-in server: its hello waits helloDelayMs, then the login, then afterLogin.
struct ServerPeer {
  ServerPeer(int helloDelayMs, std::function<void(PeerSecureSession &)> afterLogin,
             int sessions = 1)
      : peer(
            [this, helloDelayMs, after = std::move(afterLogin)](PeerSession &s) {
              if (helloDelayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(helloDelayMs));
              }
              std::unique_ptr<PeerSecureSession> secure = login.Login(s);
              if (secure && after) after(*secure);
            },
            sessions) {
    login.AddUser(kSetUser, kSetPassword);
  }
  PeerLoginServer login;
  TestMessageServer peer;
};

// Reads sent messages and confirms each (server id 1, numbers from 1) until the
// client goes away; what was read is kept.
struct ConfirmingSide {
  std::mutex mutex;
  std::vector<PeerSentMessage> seen;  // guarded by mutex
  std::function<void(PeerSecureSession &)> Serve() {
    return [this](PeerSecureSession &s) {
      for (int n = 1;; ++n) {
        PeerSentMessage m;
        if (!ReadSentMessage(s, m)) return;
        {
          std::lock_guard<std::mutex> lock(mutex);
          seen.push_back(m);
        }
        ConfirmSentMessage(s, m, 1700000000, 0, 1, n);
      }
    };
  }
  std::vector<PeerSentMessage> Seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
};

class ServerSetTest : public ::testing::Test {
 protected:
  ServerSetTest() {
    events.OnEvent = [this](QObject *, TMessage &m) { posted.push_back(m); };
  }

  // Aims a container at the servers, logging as the test user.
  void Configure(TClientContainer &c, const std::vector<std::uint16_t> &ports) {
    c.KeyPins = pins;
    c.SetUser(kSetUser, QString::fromLatin1(kSetPassword));
    c.OnLog = [this](QObject *, const QString &line) {
      std::lock_guard<std::mutex> lock(logMutex);
      log << line;
    };
    for (const std::uint16_t port : ports) {
      TIdBaseClient *client = c.AddClient();
      client->SetHost(QStringLiteral("127.0.0.1"));
      client->SetPort(port);
      client->SetProxy(TProxyInfo{});
      client->SetReadTimeout(3000);
    }
  }
  bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
  }
  void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QStringList Log() {
    std::lock_guard<std::mutex> lock(logMutex);
    return log;
  }
  int CountPosted(std::uint32_t event) const {
    return static_cast<int>(std::count_if(posted.begin(), posted.end(),
                                          [event](const TMessage &m) { return m.Msg == event; }));
  }

  QTemporaryDir dir;
  std::shared_ptr<TServerKeyPins> pins =
      std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));
  TOvantEvents events;
  std::vector<TMessage> posted;
  std::mutex logMutex;
  QStringList log;  // guarded by logMutex
};
