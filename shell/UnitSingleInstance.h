// The one running instance per user and its public address: a lock file held for the
// whole run decides which start is the first, and a local socket beside it carries the
// window messages that later starts and other programs send to the running instance.
// Both sides of the exchange live here, and both check that the peer is the same user.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QSocketNotifier;

inline constexpr std::uint32_t WM_COPYDATA = 0x004A;

// Where an instance of one user is found: a folder only that user may enter, a name.
struct TInstanceAddress {
  QString Folder;
  QString Name;
  QString SocketPath() const;
  QString LockPath() const;
};

// The user's runtime folder ($XDG_RUNTIME_DIR, or Qt's private fallback) and the
// instance name of the program for the current user.
TInstanceAddress DefaultInstanceAddress();

// One window message as it travels between processes. For WM_COPYDATA, WParam is the
// record kind and Data the copied bytes (cbData of them); other messages carry no data.
struct TInstanceMessage {
  std::uint32_t Msg = 0;
  std::int32_t WParam = 0;
  std::int32_t LParam = 0;
  QByteArray Data;
};

// Wire form, little-endian: uint32 message, int32 WParam, int32 LParam, uint32 data size,
// the data; the answer is one int32 result.
inline constexpr int kInstanceHeaderSize = 16;
// A command line is far below this; anything longer is not one of ours.
inline constexpr std::uint32_t kMaxInstanceDataSize = 256 * 1024;

QByteArray EncodeInstanceMessage(const TInstanceMessage &message);
enum TDecodeState { dsIncomplete, dsComplete, dsInvalid };
// Reads one message from the front of the buffer; dsInvalid when the size is out of bounds.
TDecodeState DecodeInstanceMessage(const QByteArray &buffer, TInstanceMessage &message);

// Only a peer running as the same user may talk to the instance, in either direction.
bool IsPeerUserAccepted(std::uint32_t peerUid, std::uint32_t ownUid);
// The user id at the other end of a connected local socket; false when the system
// does not tell.
bool GetPeerUserId(qintptr socketDescriptor, std::uint32_t &uid);
std::uint32_t CurrentUserId();

// Taken once at construction and held until destruction; the system drops it when the
// process dies, so a crashed run never blocks the next start.
//
//   (construct) --flock ok--> lsTaken --(destroy)--> released
//               --held by another process--> lsHeldElsewhere
//               --any other failure--> lsFailed
class TSingleInstanceLock {
 public:
  enum TState { lsTaken, lsHeldElsewhere, lsFailed };
  explicit TSingleInstanceLock(const TInstanceAddress &address);
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock &) = delete;
  TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

  TState State() const { return state_; }
  const QString &ErrorText() const { return errorText_; }

 private:
  int fd_ = -1;
  TState state_ = lsFailed;
  QString errorText_;
};

// The running instance's end: answers each connection's one message with the result the
// dispatcher gives, then closes it. Connections of other users are dropped unanswered.
// A plain local socket under the event loop's notifier: the start needs no network
// library for it.
class TInstanceServer : public QObject {
  Q_OBJECT
 public:
  using TDispatch = std::function<std::int32_t(const TInstanceMessage &)>;
  explicit TInstanceServer(TDispatch dispatch, QObject *parent = nullptr);
  ~TInstanceServer() override;

  // Only the holder of the lock listens, so only it may remove a socket file that a
  // crashed run left behind. False, with the error text, when it cannot listen.
  bool Listen(const TSingleInstanceLock &lock, const TInstanceAddress &address);
  bool IsListening() const;
  const QString &ErrorText() const { return errorText_; }
  // How long a connection may take to deliver its message before it is dropped.
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }

 private:
  class TConnection;
  void Accept();
  void Answer(TConnection *connection, const TInstanceMessage &message);

  TDispatch dispatch_;
  int listenFd_ = -1;
  QSocketNotifier *acceptNotifier_ = nullptr;  // child; while listening
  QString socketPath_;
  QString errorText_;
  int readTimeoutMs_ = 5000;
};

// What became of one message sent to the running instance.
enum THandOverOutcome {
  hoNotListening,  // no socket answers the connect: the instance has not published itself
  hoAnswered,      // Result holds its answer
  hoNoAnswer,      // connected, but no (whole) answer in time, or a peer of another user
};
struct THandOverResult {
  THandOverOutcome Outcome = hoNotListening;
  std::int32_t Result = 0;
};
// Blocking: waits at most timeoutMs for the answer.
THandOverResult SendInstanceMessage(const TInstanceAddress &address,
                                    const TInstanceMessage &message, int timeoutMs);
