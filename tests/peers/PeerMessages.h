// What the test message server does with short messages on an encrypted session:
// reads and confirms sent messages, pushes messages and checks their acknowledgement,
// and answers fetches in acknowledged chunks.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/peers/MessageServerPeer.h"

class PeerSecureSession;

// A cmdSNemb as the peer read it.
struct PeerSentMessage {
  std::int32_t WordA = 0, Option = 0, Recipient = 0, TypeWord = 0, Reserved = 0, Value = 0;
  QByteArray Text;
  bool Compressed = false;
  qsizetype WireSize = 0;  // bytes after the command byte, as they travelled
};

// Reads one cmdSNemb, inflating a flagged body. False when the client closed before a
// byte came (no failure recorded) or when the unit is not one (failure recorded).
bool ReadSentMessage(PeerSecureSession &s, PeerSentMessage &m, int timeoutMs = 10000);
// Any unit a client sends on an encrypted session, read by its command byte: a sent
// message (Sent filled), a confirmation of a pushed message, a stored-object request
// (cmdFetchPM, cmdSubscribePM, cmdUnSubscribePM: four words), a group request, a
// stored-object fetch or a history deletion (cmdSubscribe3, cmdGetPM4, cmdDELHISTORY: a
// length word and its bytes), a history
// or directory fetch (by time or by numbers), the keep-alive (cmdOK) or the disconnect
// (cmdEND), the echo of a server error (cmdERR: its code) or a status fetch (cmdGetPM: a
// length word and its bytes). Body is what followed the command byte; Words its int32
// words after the length word where the unit has one.
struct PeerClientUnit {
  std::uint8_t Command = 0;
  QByteArray Body;
  std::vector<std::int32_t> Words;
  PeerSentMessage Sent;
  // False for a command byte the peer has no layout for; Body then holds the bytes that
  // came right after it.
  bool Known = true;
};
// False when no command byte came within firstByteMs (nothing recorded) or the unit is
// not one the peer knows (failure recorded). With acceptUnknown such a unit is read as
// far as its bytes come at once, and returned with Known false, so that the peer can
// refuse it and carry on.
bool ReadClientUnit(PeerSecureSession &s, PeerClientUnit &unit, int firstByteMs,
                    int timeoutMs = 10000, bool acceptUnknown = false);

// cmdCNemb with the message's words A and B, the server date, the code and the id.
void ConfirmSentMessage(PeerSecureSession &s, const PeerSentMessage &m, std::int32_t date,
                        std::int32_t code, std::int32_t serverId, std::int32_t number);

void PushMessage(PeerSecureSession &s, const PeerUnits::Message &m, bool compress = false);
// The client's cmdCNemb for a pushed message: {server id, number, type, 0, server id,
// number}.
bool ExpectAcknowledgement(PeerSecureSession &s, const PeerUnits::Message &m,
                           int timeoutMs = 10000);

struct PeerChunk {
  std::vector<PeerUnits::Message> Records;
  bool Compressed = false;
};
// Expects the request unit, then sends each chunk and reads its cmdOK, then cmdOK.
bool ServeFetch(PeerSecureSession &s, const QByteArray &request, std::uint8_t cmd,
                const std::vector<PeerChunk> &chunks);

// The history requests: cmdGetHistoryByTime {type, start time}; cmdGetHistoryN {type, n,
// the n bytes of (server id, number) pairs}.
QByteArray HistoryByTimeRequest(std::int32_t typeWord, std::int32_t startTime);
QByteArray HistoryByNumbersRequest(std::int32_t typeWord,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs);
// The (server id, number) pairs as the history requests and deletions carry them.
QByteArray PeerPairs(const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs);
// Expects cmdDELHISTORY with its length word and exactly these pairs, and answers cmdOK.
bool ServeDeleteHistory(PeerSecureSession &s,
                        const std::vector<std::pair<std::int32_t, std::int32_t>> &pairs);
