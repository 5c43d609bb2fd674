// The stand-in message server: its own encoder of the protocol's units and the loop
// that runs a script per connection.
#include "tests/peers/MessageServerPeer.h"

#include <zlib.h>

#include <QStringList>
#include <chrono>

namespace PeerUnits {

// Low byte first, whatever the host's byte order: 258 becomes 02 01 00 00.
QByteArray Int32(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return b;
}

QByteArray Cmd(std::uint8_t cmd) { return QByteArray(1, static_cast<char>(cmd)); }

// The time is the first parameter but the last word on the wire. Hello(5) is the byte 52 hex,
// sixteen zero bytes and 05 00 00 00, 21 bytes in all.
QByteArray Hello(std::int32_t time, std::int32_t third, std::int32_t fourth) {
  return Cmd(82) + Int32(0) + Int32(0) + Int32(third) + Int32(fourth) + Int32(time);
}

QByteArray Ok() { return Cmd(1); }

QByteArray Err(std::int32_t code) { return Cmd(2) + Int32(code) + Int32(0) + Int32(0); }

QByteArray End(std::int32_t code) { return Cmd(3) + Int32(code); }

QByteArray Confirmation(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t code,
                        std::int32_t serverId, std::int32_t number) {
  return Cmd(30) + Int32(a) + Int32(b) + Int32(c) + Int32(code) + Int32(serverId) +
         Int32(number);
}

// Six words make the 24 bytes in front of the text. The text has no length of its own here; the
// enclosing length word bounds it.
QByteArray MessageBody(const Message &m) {
  return Int32(m.ServerId) + Int32(m.Number) + Int32(m.Sender) + Int32(m.TypeWord) +
         Int32(m.Date) + Int32(m.Value) + m.Text;
}

QByteArray LengthAndBody(const QByteArray &body, bool compress) {
  if (!compress) return Int32(static_cast<std::int32_t>(body.size())) + body;
  // compressBound() gives the worst case, so the buffer is large enough for any body. compress2()
  // then sets size to the bytes really used, and the rest is cut off.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  QByteArray packed(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
            reinterpret_cast<const Bytef *>(body.constData()), static_cast<uLong>(body.size()),
            Z_DEFAULT_COMPRESSION);
  packed.truncate(static_cast<qsizetype>(size));
  // The word counts the packed bytes, not the original ones, and bit 31 marks them as packed: 20
  // bytes give 0x80000014, sent as 14 00 00 80.
  return Int32(static_cast<std::int32_t>(static_cast<std::uint32_t>(packed.size()) |
                                         0x80000000u)) +
         packed;
}

QByteArray Pushed(const Message &m, bool compress) {
  return Cmd(32) + LengthAndBody(MessageBody(m), compress);
}

QByteArray FetchChunk(std::uint8_t cmd, const std::vector<Message> &records, bool compress) {
  QByteArray run;
  for (const Message &m : records) {
    // Each record has its own length, covering the 24 header bytes and the text: a text of 5 bytes
    // gives 29. The records are joined first and compressed as one run.
    run += Int32(static_cast<std::int32_t>(m.Text.size() + 24)) + MessageBody(m).left(24) +
           m.Text;
  }
  return Cmd(cmd) + LengthAndBody(run, compress);
}

QByteArray BrokenChunk(std::uint8_t cmd) {
  // The length 5 matches "junk!", so the unit is framed correctly and only the unpacking can fail.
  return Cmd(cmd) + Int32(static_cast<std::int32_t>(0x80000005u)) + "junk!";
}

QByteArray Http(const QByteArray &content) {
  return Cmd(14) + Int32(static_cast<std::int32_t>(content.size())) + content;
}

}  // namespace PeerUnits

void PeerSession::Send(const QByteArray &bytes) {
  if (!connection_.Send(bytes)) Fail(QStringLiteral("send failed"));
}

QByteArray PeerSession::Read(qsizetype n, int timeoutMs) {
  QByteArray got;
  connection_.Read(n, got, timeoutMs);
  // Partial reads are kept as well, so Received() shows what came before a time-out or close.
  received_ += got;
  return got;
}

bool PeerSession::Expect(const QByteArray &expected, int timeoutMs) {
  // A short read differs from the expected bytes and so fails like a wrong one.
  const QByteArray got = Read(expected.size(), timeoutMs);
  if (got == expected) return true;
  Fail(QStringLiteral("expected %1, got %2")
           .arg(QString::fromLatin1(expected.toHex()), QString::fromLatin1(got.toHex())));
  return false;
}

// Returns the unit as it came, head included and still packed if it was. A result under 5 bytes
// means the head did not arrive whole.
QByteArray PeerSession::ReadLengthUnit(int timeoutMs) {
  QByteArray head = Read(5, timeoutMs);
  if (head.size() < 5) return head;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<uchar>(head[1 + i])) << (8 * i);
  // Bit 31 is the compression mark and not part of the length: 14 00 00 80 asks for 20 more bytes.
  n &= 0x7FFFFFFFu;
  // The limit of 64 MiB keeps a garbled length from starting a huge read.
  if (n > 64u * 1024 * 1024) {
    Fail(QStringLiteral("length word too large"));
    return head;
  }
  return head + Read(static_cast<qsizetype>(n), timeoutMs);
}

QByteArray PeerSession::ReadToEnd(int timeoutMs) {
  const QByteArray got = connection_.ReadToEnd(timeoutMs);
  received_ += got;
  return got;
}

void PeerSession::Fail(const QString &why) {
  // The first failure is kept, as later ones are often just its consequences.
  if (failure_.isEmpty()) failure_ = why;
}

PeerScript ScriptOf(std::vector<PeerStep> steps) {
  // The script owns its steps and only reads them, so every connection runs the same list from the
  // start.
  return [steps = std::move(steps)](PeerSession &s) {
    for (const PeerStep &step : steps) {
      switch (step.kind) {
        case PeerStep::kSend:
          s.Send(step.bytes);
          break;
        case PeerStep::kExpect:
          // Later steps rely on this exchange, so a mismatch ends the script; the reason is
          // already in the session.
          if (!s.Expect(step.bytes)) return;
          break;
        case PeerStep::kRead:
          // A short read is no failure here. The step's n is a byte count for kRead but
          // milliseconds for kPause and kDrain.
          s.Read(step.n);
          break;
        case PeerStep::kPause:
          std::this_thread::sleep_for(std::chrono::milliseconds(step.n));
          break;
        case PeerStep::kClose:
          s.Close();
          return;
        case PeerStep::kDrain:
          s.ReadToEnd(step.n);
          break;
      }
    }
  };
}

TestMessageServer::TestMessageServer(PeerScript script, int maxConnections)
    : script_(std::move(script)), maxConnections_(maxConnections) {
  thread_ = std::thread([this] { Run(); });
}

TestMessageServer::~TestMessageServer() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes a script blocked in a read, which the join below would otherwise have to wait out. The
    // listener is closed only after the join, because Run() uses it.
    for (const auto &s : sessions_) s->Abort();
  }
  thread_.join();
  listener_.Close();
}

void TestMessageServer::Run() {
  // The counter advances only after a script has run, so accept waits that end without a client do
  // not use up maxConnections.
  for (int i = 0; i < maxConnections_ && !stop_; ) {
    const int fd = listener_.Accept(50);
    if (fd < 0) continue;
    auto session = std::make_shared<PeerSession>(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Listed before the script starts so that the destructor can abort it, and kept afterwards
      // so that its bytes and failure can still be read.
      sessions_.push_back(session);
    }
    script_(*session);
    session->Close();
    ++i;
  }
  // Reached after the last allowed connection or on stop. With maxConnections 2 and a single
  // client it stays false until the destructor runs.
  finished_ = true;
}

bool TestMessageServer::WaitFinished(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!finished_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reads the flag once more, so a run that ends right at the deadline still counts.
  return finished_;
}

int TestMessageServer::SessionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

QByteArray TestMessageServer::Received(int session) const {
  // The lock covers the list, not a session's bytes, which the script's thread appends without it.
  // That is why the run has to be finished first.
  std::lock_guard<std::mutex> lock(mutex_);
  if (session < 0 || session >= static_cast<int>(sessions_.size())) return QByteArray();
  return sessions_[static_cast<std::size_t>(session)]->Received();
}

// Empty when no session failed. Like Received(), it reads what the script's thread writes, so it
// belongs after WaitFinished().
QString TestMessageServer::Failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  QStringList all;
  for (const auto &s : sessions_) {
    if (!s->Failure().isEmpty()) all << s->Failure();
  }
  return all.join(QStringLiteral("; "));
}
