// A small HTTP CONNECT proxy that asks for Digest proxy authentication (RFC 2617),
// checks the answer with its own MD5, and then relays bytes to a port on 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/peers/PeerSocket.h"

class TestDigestProxy {
 public:
  struct Options {
    QString User = QStringLiteral("digest");
    QString Password = QStringLiteral("secret");
    QString Realm = QStringLiteral("ovant-test");
    QString Qop = QStringLiteral("auth-int,auth");  // empty: no qop in the challenge
    QString Algorithm = QStringLiteral("MD5");      // empty: no algorithm
    bool StaleOnFirstRetry = false;  // answer the first wrong try with stale=true at the end
    bool ChunkedBody = false;        // 407 bodies in two chunks, else with Content-Length
    bool ChunkExtensions = false;    // chunked: sizes with extensions, a trailer at the end
  };

  explicit TestDigestProxy(Options options);
  ~TestDigestProxy();
  TestDigestProxy(const TestDigestProxy &) = delete;
  TestDigestProxy &operator=(const TestDigestProxy &) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  int RequestCount() const { return requests_; }
  QStringList Authorizations() const;  // every Proxy-Authorization value received

 private:
  void Run();
  void Serve(int fd);
  bool Verify(const QString &authorization) const;

  Options options_;
  PeerListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;  // guards authorizations_
  QStringList authorizations_;
  std::thread thread_;
};
