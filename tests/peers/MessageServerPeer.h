// A stand-in message server for the tests. It speaks the service's framing from its
// own encoder (independent of the client's), and runs a script per accepted
// connection: the test says which units the peer sends and what it reads back.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/peers/PeerSocket.h"

// Units the peer sends, built byte by byte from the protocol's layouts.
namespace PeerUnits {
QByteArray Int32(std::int32_t value);
QByteArray Cmd(std::uint8_t cmd);
// cmdHello with its five words; the fifth is the server time.
QByteArray Hello(std::int32_t time = 0, std::int32_t third = 0, std::int32_t fourth = 0);
QByteArray Ok();
QByteArray Err(std::int32_t code);  // cmdERR with its 12-byte body
QByteArray End(std::int32_t code);
// cmdCNemb with {A, B, C, code, server id, number}.
QByteArray Confirmation(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t code,
                        std::int32_t serverId, std::int32_t number);
struct Message {
  std::int32_t ServerId = 0, Number = 0, Sender = 0, TypeWord = 0, Date = 0, Value = 0;
  QByteArray Text;
};
// The 24-byte received header and the text.
QByteArray MessageBody(const Message &m);
// A length word (with bit 31 and a zlib stream when compressed) and the body.
QByteArray LengthAndBody(const QByteArray &body, bool compress);
QByteArray Pushed(const Message &m, bool compress = false);  // cmdRNemb unit
// One chunk of a fetch reply: the request's command and a run of records.
QByteArray FetchChunk(std::uint8_t cmd, const std::vector<Message> &records,
                      bool compress = false);
// A fetch chunk flagged compressed whose body is no zlib stream.
QByteArray BrokenChunk(std::uint8_t cmd);
QByteArray Http(const QByteArray &content);  // cmdHTTP reply
}  // namespace PeerUnits

// What a script does with one accepted connection. Reads record what they got and a
// failed expectation is kept as the session's failure text.
class PeerSession {
 public:
  explicit PeerSession(int fd) : connection_(fd) {}

  void Send(const QByteArray &bytes);
  // Reads n bytes; returns them (fewer on time-out or close).
  QByteArray Read(qsizetype n, int timeoutMs = 10000);
  // Reads n bytes and records a failure unless they equal the expected bytes.
  bool Expect(const QByteArray &expected, int timeoutMs = 10000);
  // Reads a unit of command byte + int32 length + that many bytes (bounded).
  QByteArray ReadLengthUnit(int timeoutMs = 10000);
  QByteArray ReadToEnd(int timeoutMs = 2000);
  void Close() { connection_.Close(); }
  // Wakes a read in progress from another thread; the session then ends.
  void Abort() { connection_.Shutdown(); }
  void Fail(const QString &why);
  // The client went away: a server that serves until then stops here.
  bool Ended() const { return connection_.Ended(); }

  const QByteArray &Received() const { return received_; }
  const QString &Failure() const { return failure_; }

 private:
  PeerConnection connection_;
  QByteArray received_;
  QString failure_;
};

using PeerScript = std::function<void(PeerSession &)>;

// Script steps for the plain cases: send these bytes, expect those, close.
struct PeerStep {
  enum Kind { kSend, kExpect, kRead, kPause, kClose, kDrain } kind;
  QByteArray bytes;
  int n = 0;
  static PeerStep Send(QByteArray b) { return {kSend, std::move(b)}; }
  static PeerStep Expect(QByteArray b) { return {kExpect, std::move(b)}; }
  static PeerStep Read(int count) { return {kRead, {}, count}; }
  static PeerStep Pause(int ms) { return {kPause, {}, ms}; }
  static PeerStep Close() { return {kClose, {}}; }
  static PeerStep Drain(int ms = 2000) { return {kDrain, {}, ms}; }
};
PeerScript ScriptOf(std::vector<PeerStep> steps);

class TestMessageServer {
 public:
  // Runs the script for each of up to maxConnections accepted connections, one
  // after the other.
  explicit TestMessageServer(PeerScript script, int maxConnections = 1);
  ~TestMessageServer();
  TestMessageServer(const TestMessageServer &) = delete;
  TestMessageServer &operator=(const TestMessageServer &) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  // True when every script has run to its end within the time.
  bool WaitFinished(int timeoutMs);
  int SessionCount() const;
  // What a session read; call once WaitFinished has returned true.
  QByteArray Received(int session = 0) const;
  QString Failures() const;  // every session's failure, joined

 private:
  void Run();

  PeerScript script_;
  int maxConnections_;
  PeerListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;  // guards sessions_
  std::vector<std::shared_ptr<PeerSession>> sessions_;
  std::thread thread_;
};
