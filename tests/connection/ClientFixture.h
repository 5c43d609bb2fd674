// A client aimed at a test peer on 127.0.0.1, with its log lines collected.
#pragma once

#include <QStringList>
#include <memory>
#include <mutex>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitSessionCipher.h"

struct ClientFixture {
  explicit ClientFixture(std::uint16_t port) {
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    client.SetProxy(TProxyInfo{});
    client.OwnerLog = [this](const QString &line) {
      std::lock_guard<std::mutex> lock(mutex);
      log << line;
    };
  }
  QStringList Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }
  // cmdHello and its 20 bytes; the fifth word is returned.
  std::int32_t ReadHello() {
    if (client.ReadCmd() != 82) return -1;
    char hello[20];
    client.ReadBuffer(hello, 20, QStringLiteral(" hello"));
    return static_cast<std::int32_t>(static_cast<unsigned char>(hello[16]) |
                                     (static_cast<unsigned char>(hello[17]) << 8) |
                                     (static_cast<unsigned char>(hello[18]) << 16) |
                                     (static_cast<unsigned>(static_cast<unsigned char>(hello[19])) << 24));
  }

  TIdBaseClient client;
  std::mutex mutex;
  QStringList log;
};

// A stand-in session cipher: XOR with a running counter, so order matters.
class CountingXorCipher : public TSessionCipher {
 public:
  void EncryptOut(const char *in, char *out, qsizetype n) override { Apply(in, out, n, out_); }
  void DecryptIn(const char *in, char *out, qsizetype n) override { Apply(in, out, n, in_); }
  static void Apply(const char *in, char *out, qsizetype n, unsigned &counter) {
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(in[i] ^ (0x5A + counter++));
  }

 private:
  unsigned out_ = 0, in_ = 0;
};
