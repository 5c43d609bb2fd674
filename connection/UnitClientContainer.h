// The owner of one user session's connections to the message servers: one client per
// configured server, the active one chosen by the first hello, the jobs waiting for a
// connection, and the hand-back of finished jobs and pushed messages to the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "connection/UnitOvantErrors.h"

class TCryptoBinding;
class TCustomJob;
class TIdBaseClient;
class TIdJob;
class TRNembJob;
class TServerKeyPins;
class TUnloadJobThread;
struct TClientSlot;

inline constexpr std::int32_t kDemoUserId = 10000;
// An idle connection sends a keep-alive after more than this many ms without traffic.
inline constexpr int kKeepAliveIdleMs = 20000;

// Called by the login job when its hello arrives (connection thread), with the hello's
// third, fourth and fifth words; false when another client already won and this
// connection gives up.
using THelloReceived =
    std::function<bool(std::int32_t third, std::int32_t fourth, std::int32_t serverTime)>;

struct TLoginCredentials {
  std::int32_t UserId = kDemoUserId;
  QString Password;
  std::int32_t ClientBuild = 1;
};

class TClientContainer : public QObject {
 public:
  explicit TClientContainer(QObject *owner = nullptr);
  ~TClientContainer() override;

  // A new client, owned here; the caller sets host, port and display name. Throws
  // Exception, adding nothing, when the crypto library cannot be loaded.
  TIdBaseClient *AddClient();
  void ClearClientList();
  // Before the program frees what job completions reach: the connection threads end
  // and the hand-back stops; afterwards no job is taken and none completes.
  void Shutdown();
  int ClientCount() const { return static_cast<int>(slots_.size()); }
  TIdBaseClient *Client(int index) const;
  TIdBaseClient *ActiveClient() const;

  // The only way to send anything. Takes the job and returns true, or returns false
  // during destruction and leaves the job with the caller.
  bool AddJob(std::unique_ptr<TIdJob> &&job);
  void Connect();
  bool IsConnected() const;
  void SetUser(std::int32_t userId, const QString &password);
  std::int32_t UserId() const;
  void SetClientBuild(std::int32_t build);
  void Log(const QString &text);
  // Hands back, with the error, every job that waits: the active client's current job
  // (once its thread has let go of it), its queue, then the pending jobs.
  void DropAllJobs(TErrorSource kind, std::int32_t code);
  void HandBackJob(std::unique_ptr<TCustomJob> job);
  // The first-hello arbitration; on a connection thread. True: this client is active.
  bool ClientHello(TIdBaseClient &client);

  // A receiver that keeps the pushed job moves it out of the pointer; what is left
  // there is freed when the dispatch returns, or when an exception passes.
  virtual void DispatchPushedMessage(std::unique_ptr<TRNembJob> &job);
  virtual void ClientDisconnected(TIdBaseClient *client);
  virtual void ClientError(TIdBaseClient *client, TErrorSource kind, std::int32_t code);
  virtual bool IsOnline() const { return false; }
  virtual void Disconnect();

  bool KeepAliveWanted() const { return keepAliveWanted_; }
  void SetKeepAliveWanted(bool on) { keepAliveWanted_ = on; }
  bool Connecting() const;
  int RunningAttempts() const;
  bool IsDestroying() const { return destroying_; }
  TErrorSource LastErrorKind() const { return lastErrorKind_; }
  std::int32_t LastErrorCode() const { return lastErrorCode_; }
  // What the user is told of the last error: the text a job failing with it shows.
  const QString &LastErrorText() const { return lastErrorText_; }
  void SetLastError(TErrorSource kind, std::int32_t code, const QString &text = {});
  // Jobs on their way back to the GUI thread (the close of the program waits for 0).
  int HandBackCount() const;

  // Log lines of the container and its clients; called from any thread.
  std::function<void(QObject *sender, const QString &text)> OnLog;
  // Pushed messages nobody else took; keeping one is moving it out of the pointer.
  std::function<void(std::unique_ptr<TRNembJob> &job)> OnRcvNemb;
  // The active client's hello; on its connection thread.
  std::function<void(TIdJob *job, std::int32_t third, std::int32_t fourth, std::int32_t fifth)>
      OnHello;

  // Builds the login job each connection thread runs first; the job calls hello when
  // the hello arrives. Empty: the service's own login.
  using TLoginJobFactory =
      std::function<std::unique_ptr<TIdJob>(const TLoginCredentials &, THelloReceived hello)>;
  TLoginJobFactory LoginJobFactory;
  // Where the servers' keys are pinned; the program-wide settings when not set.
  std::shared_ptr<TServerKeyPins> KeyPins;
  // The crypto library the connections' ciphers are bound to: the system's when null.
  // Not owned.
  TCryptoBinding *CryptoBinding = nullptr;

 protected:
  // The completion contract, on the GUI thread. The job is owned here until a receiver
  // moves it away, so a completion that raises after taking it cannot free it twice.
  void HandBack(std::unique_ptr<TIdJob> job);

 private:
  friend class TIdClientThread;

  std::unique_ptr<TIdJob> CreateLoginJob(THelloReceived hello) const;
  TLoginCredentials Credentials() const;
  TClientSlot *SlotOf(const TIdBaseClient *client) const;
  TClientSlot *SlotOfAttempt(int attempt) const;
  // Reports of connection threads, run on the GUI thread.
  void AttemptFailed(int attempt, TErrorSource kind, std::int32_t code);
  void ThreadTerminated(int attempt);
  void StopThreads();
  void HandBackJobs(std::vector<std::unique_ptr<TCustomJob>> jobs);
  // DropAllJobs for a failure of client (none: not a client's), whose text the jobs
  // take when no client is active.
  void DropJobs(TErrorSource kind, std::int32_t code, const TIdBaseClient *client);

  // Changed on the GUI thread under stateLock_; read there freely.
  std::vector<std::unique_ptr<TClientSlot>> slots_;
  std::unique_ptr<TUnloadJobThread> unload_;

  // Guards active_, pending_, connecting_, attempts_, the credentials and changes
  // of slots_.
  mutable std::mutex stateLock_;
  TClientSlot *active_ = nullptr;
  std::deque<std::unique_ptr<TIdJob>> pending_;
  bool connecting_ = false;
  int attempts_ = 0;
  TLoginCredentials credentials_;

  std::atomic<bool> keepAliveWanted_{false};
  std::atomic<bool> destroying_{false};
  bool disconnecting_ = false;  // GUI thread only
  int lastAttempt_ = 0;         // GUI thread only
  TErrorSource lastErrorKind_ = esNone;
  std::int32_t lastErrorCode_ = 0;
  QString lastErrorText_;
};
