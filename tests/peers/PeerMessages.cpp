// Short-message exchanges of the test server.
#include "tests/peers/PeerMessages.h"

#include <zlib.h>

#include "tests/peers/PeerLogin.h"

using namespace PeerUnits;

namespace {

// Reads the units a client sends on an encrypted session and produces the server's answers to
// them. A command byte decides how many bytes follow: a fixed count, a count carried in a length
// word, or a sent message that may need inflating. The bytes are then split into little-endian
// words for the caller. The serving functions work the other way round: they build the exact
// request they expect, compare it with what arrives, and then answer. All reads move the session's
// receiving cipher state, so units must be taken whole and in order.
bool Inflate(const QByteArray &in, QByteArray &out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[16384];
  int rc = Z_OK;
  // Each pass empties the buffer into out, so 40000 plain bytes come as 16384, 16384 and 7232.
  // Input that stops early makes inflate return an error code instead of Z_OK, which ends the loop
  // and fails the return test.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

namespace {

bool ReadSentBody(PeerSecureSession &s, PeerSentMessage &m, int timeoutMs) {
  const QByteArray word = s.Read(4, timeoutMs);
  if (word.size() < 4) return false;
  const auto length = static_cast<std::uint32_t>(PeerInt32At(word, 0));
  // The top bit is the compression flag and the other 31 are the size: 0x80000064 means 100
  // compressed bytes.
  m.Compressed = (length & 0x80000000u) != 0;
  const qsizetype size = length & 0x7FFFFFFFu;
  // Checked before the read, so a wrong length word does not make the peer wait for gigabytes.
  if (size > 64 * 1024 * 1024) {
    s.Raw().Fail(QStringLiteral("length word too large"));
    return false;
  }
  QByteArray rest = s.Read(size, timeoutMs);
  // Counted before inflating, as rest is replaced by the plain bytes below.
  m.WireSize = 4 + rest.size();
  if (m.Compressed) {
    QByteArray plain;
    if (!Inflate(rest, plain)) {
      s.Raw().Fail(QStringLiteral("sent body does not inflate"));
      return false;
    }
    rest = plain;
  }
  // The header is six words at offsets 0 to 20, and the text starts at 24. The test covers the
  // offsets read below, and a body of exactly 24 bytes has an empty text.
  if (rest.size() < 24) {
    s.Raw().Fail(QStringLiteral("sent body shorter than its header"));
    return false;
  }
  m.WordA = PeerInt32At(rest, 0);
  m.Option = PeerInt32At(rest, 4);
  m.Recipient = PeerInt32At(rest, 8);
  m.TypeWord = PeerInt32At(rest, 12);
  m.Reserved = PeerInt32At(rest, 16);
  m.Value = PeerInt32At(rest, 20);
  m.Text = rest.mid(24);
  return true;
}

// The pause after which the bytes of a command the peer does not know are taken as ended.
constexpr int kUnknownQuietMs = 200;

// One to three bytes left at the end are dropped: 10 bytes give two words.
std::vector<std::int32_t> WordsOf(const QByteArray &bytes) {
  std::vector<std::int32_t> words;
  for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(PeerInt32At(bytes, at));
  return words;
}

}  // namespace

bool ReadSentMessage(PeerSecureSession &s, PeerSentMessage &m, int timeoutMs) {
  const QByteArray cmd = s.Read(1, timeoutMs);
  if (cmd.isEmpty()) return false;
  if (cmd[0] != 31) {
    s.Raw().Fail(QStringLiteral("expected cmdSNemb, got %1").arg(static_cast<int>(cmd[0])));
    return false;
  }
  return ReadSentBody(s, m, timeoutMs);
}

// The first limit covers the wait for a command byte, when the client may be idle; timeoutMs then
// applies to each further read of the unit.
bool ReadClientUnit(PeerSecureSession &s, PeerClientUnit &unit, int firstByteMs, int timeoutMs,
                    bool acceptUnknown) {
  const QByteArray cmd = s.Read(1, firstByteMs);
  if (cmd.isEmpty()) return false;
  // Cleared only once a command has come, so a time-out leaves the caller's unit as it was, and
  // nothing of an earlier unit stays in the new one.
  unit = PeerClientUnit{};
  unit.Command = static_cast<std::uint8_t>(cmd[0]);
  qsizetype fixed = -1;
  switch (unit.Command) {
    case 31:
      if (!ReadSentBody(s, unit.Sent, timeoutMs)) return false;
      unit.Words = {unit.Sent.WordA, unit.Sent.Option, unit.Sent.Recipient, unit.Sent.TypeWord};
      return true;
    case 1:  // the keep-alive
      fixed = 0;
      break;
    case 2:  // the echo of a server error: its code
      fixed = 4;
      break;
    case 30:
      fixed = 24;
      break;
    case 3:   // the disconnect, with its 8 bytes
    case 10:  // the directory fetch by time
    case 29:
      fixed = 8;
      break;
    case 33:
    case 34:
    case 35:
      fixed = 16;
      break;
    case 11:  // the directory fetch by numbers: as the history fetch by numbers
    case 36: {
      // The first word is passed on and the second counts the bytes after it. Words is taken from
      // the whole Body here, so the pairs start at its index 2.
      unit.Body = s.Read(8, timeoutMs);
      if (unit.Body.size() < 8) return false;
      const std::int32_t n = PeerInt32At(unit.Body, 4);
      if (n < 0 || n > 1024 * 1024) {
        s.Raw().Fail(QStringLiteral("history request too long"));
        return false;
      }
      unit.Body += s.Read(n, timeoutMs);
      unit.Words = WordsOf(unit.Body);
      return true;
    }
    case 14:  // a web address for the server to fetch, after its length
    case 28:  // stored objects by (kind, id) pairs, after a length word and 8 zero bytes
    case 37:  // the history deletion: a length word and its (server id, number) pairs
    case 48:
    case 50: {
      unit.Body = s.Read(4, timeoutMs);
      if (unit.Body.size() < 4) return false;
      const std::int32_t n = PeerInt32At(unit.Body, 0);
      // The word is read as signed, so a value with the top bit set turns negative and is refused
      // too.
      if (n < 0 || n > 1024 * 1024) {
        s.Raw().Fail(QStringLiteral("request length word too large"));
        return false;
      }
      const QByteArray rest = s.Read(n, timeoutMs);
      unit.Body += rest;
      // Body keeps the length word but Words leaves it out, so the first word after the length is
      // at index 0.
      unit.Words = WordsOf(rest);
      return rest.size() == n;
    }
    default: {
      if (!acceptUnknown) {
        s.Raw().Fail(QStringLiteral("unexpected client command %1").arg(unit.Command));
        return false;
      }
      // Its length is unknown: what the client sent with it comes in the same moment.
      constexpr qsizetype kMaxUnknownBody = 1024 * 1024;
      // Reading byte by byte lets the pause mark the end; a larger read would wait for its full
      // count. The size limit ends the loop if the client keeps sending.
      for (QByteArray next; unit.Body.size() < kMaxUnknownBody &&
                            (next = s.Read(1, kUnknownQuietMs)).size() == 1;)
        unit.Body += next;
      unit.Known = false;
      return true;
    }
  }
  unit.Body = s.Read(fixed, timeoutMs);
  unit.Words = WordsOf(unit.Body);
  return unit.Body.size() == fixed;
}

void ConfirmSentMessage(PeerSecureSession &s, const PeerSentMessage &m, std::int32_t date,
                        std::int32_t code, std::int32_t serverId, std::int32_t number) {
  s.Send(Confirmation(m.WordA, m.Option, date, code, serverId, number));
}

void PushMessage(PeerSecureSession &s, const Message &m, bool compress) {
  s.Send(Pushed(m, compress));
}

bool ExpectAcknowledgement(PeerSecureSession &s, const Message &m, int timeoutMs) {
  // The third word holds the message type here, where ConfirmSentMessage puts the date.
  return s.Expect(Confirmation(m.ServerId, m.Number, m.TypeWord, 0, m.ServerId, m.Number),
                  timeoutMs);
}

// With no chunks the client gets just the closing Ok.
bool ServeFetch(PeerSecureSession &s, const QByteArray &request, std::uint8_t cmd,
                const std::vector<PeerChunk> &chunks) {
  if (!s.Expect(request)) return false;
  for (const PeerChunk &chunk : chunks) {
    s.Send(FetchChunk(cmd, chunk.Records, chunk.Compressed));
    // The next chunk waits for this acknowledgement, so a client that misses one stops the
    // exchange before the closing Ok.
    if (!s.Expect(Ok())) return false;
  }
  s.Send(Ok());
  return true;
}

namespace {
// The history commands, numbered as the protocol has them.
constexpr std::uint8_t kGetHistoryByTime = 29;
// The same numbers as the cases in ReadClientUnit, which must change with them.
constexpr std::uint8_t kGetHistoryN = 36;
constexpr std::uint8_t kDelHistory = 37;
}  // namespace

// Each pair takes 8 bytes, and the order is kept. It matters to ServeDeleteHistory, which compares
// the request byte for byte.
QByteArray PeerPairs(const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs) {
  QByteArray out;
  for (const auto &[serverId, number] : pairs) out += Int32(serverId) + Int32(number);
  return out;
}

QByteArray HistoryByTimeRequest(std::int32_t typeWord, std::int32_t startTime) {
  return Cmd(kGetHistoryByTime) + Int32(typeWord) + Int32(startTime);
}

QByteArray HistoryByNumbersRequest(std::int32_t typeWord,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs) {
  const QByteArray known = PeerPairs(pairs);
  // The count is in bytes, not pairs: three pairs give 24.
  return Cmd(kGetHistoryN) + Int32(typeWord) + Int32(static_cast<std::int32_t>(known.size())) +
         known;
}

bool ServeDeleteHistory(PeerSecureSession &s,
                        const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs) {
  const QByteArray list = PeerPairs(pairs);
  if (!s.Expect(Cmd(kDelHistory) + Int32(static_cast<std::int32_t>(list.size())) + list))
    return false;
  s.Send(Ok());
  return true;
}
