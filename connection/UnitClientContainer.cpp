#include "connection/UnitClientContainer.h"

#include <QStringList>

#include "connection/UnitAuthJob.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitIdClientThread.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRC4crypt.h"
#include "connection/UnitShortMsgJobs.h"
#include "connection/UnitUnloadJobThread.h"
#include "core/UnitErrorGuard.h"

TClientContainer::TClientContainer(QObject *owner)
    : QObject(owner),
      unload_(std::make_unique<TUnloadJobThread>(
          [this](std::unique_ptr<TIdJob> job) { HandBack(std::move(job)); })) {}

TClientContainer::~TClientContainer() {
  destroying_ = true;
  StopThreads();
  OnLog = nullptr;
  slots_.clear();  // queued jobs go with their clients, without completion
  unload_.reset();
  pending_.clear();
}

// --- clients ------------------------------------------------------------------

TIdBaseClient *TClientContainer::AddClient() {
  auto slot = std::make_unique<TClientSlot>();
  slot->Client = std::make_unique<TIdBaseClient>();
  // The cipher comes with the connection object, so that a missing crypto library is
  // told when the server is added, once, and not at every login.
  slot->Client->SetCipher(std::make_unique<TRC4crypt>(CryptoBinding));
  TIdBaseClient *client = slot->Client.get();
  client->OwnerLog = [this](const QString &text) { Log(text); };
  client->OwnerLogWanted = [this] { return static_cast<bool>(OnLog); };
  {
    std::lock_guard<std::mutex> lock(stateLock_);  // connection threads look slots up
    slots_.push_back(std::move(slot));
  }
  Log(QStringLiteral("Add Client ") + client->GetName());
  return client;
}

void TClientContainer::StopThreads() {
  for (auto &slot : slots_) slot->Client->StopThread(false);
  for (auto &slot : slots_) slot->Thread.reset();
}

void TClientContainer::Shutdown() {
  destroying_ = true;
  StopThreads();
  unload_->Stop();
}

void TClientContainer::ClearClientList() {
  Log(QStringLiteral("ClearClientList"));
  GuardBoundary("TClientContainer.ClearClientList", [this] { Disconnect(); });
  StopThreads();
  std::vector<std::unique_ptr<TClientSlot>> gone;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    active_ = nullptr;
    gone.swap(slots_);
  }
}

TIdBaseClient *TClientContainer::Client(int index) const {
  if (index < 0 || index >= ClientCount()) return nullptr;
  return slots_[static_cast<std::size_t>(index)]->Client.get();
}

TIdBaseClient *TClientContainer::ActiveClient() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return active_ ? active_->Client.get() : nullptr;
}

TClientSlot *TClientContainer::SlotOf(const TIdBaseClient *client) const {
  for (const auto &slot : slots_) {
    if (slot->Client.get() == client) return slot.get();
  }
  return nullptr;
}

TClientSlot *TClientContainer::SlotOfAttempt(int attempt) const {
  for (const auto &slot : slots_) {
    if (slot->Thread && attempt != 0 && slot->Attempt == attempt) return slot.get();
  }
  return nullptr;
}

// --- jobs and connecting ----------------------------------------------------------

bool TClientContainer::AddJob(std::unique_ptr<TIdJob> &&job) {
  if (destroying_ || !job) return false;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    if (active_) {
      active_->Client->QueueJob(std::move(job));
      return true;
    }
    pending_.push_back(std::move(job));
  }
  Connect();
  return true;
}

void TClientContainer::Connect() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    if (connecting_ || active_) return;
    connecting_ = true;
    attempts_ = ClientCount();
  }
  if (slots_.empty()) {
    ClientError(nullptr, esUser, kUserErrNoServerAddress);
    return;
  }
  // A previous attempt's thread is asked to stop and waited for first; it lets go of
  // an old connection on its way out.
  for (auto &slot : slots_) slot->Client->StopThread(false);
  for (auto &slot : slots_) {
    if (!Connecting()) break;
    slot->Thread.reset();
    slot->Client->ClearStop();
    slot->Attempt = ++lastAttempt_;
    slot->Thread = std::make_unique<TIdClientThread>(*this, *slot, slot->Attempt);
  }
  for (auto &slot : slots_) {
    if (slot->Thread) slot->Thread->Start();
  }
}

bool TClientContainer::IsConnected() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return active_ && active_->LoggedIn;
}

bool TClientContainer::Connecting() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return connecting_;
}

int TClientContainer::RunningAttempts() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return attempts_;
}

void TClientContainer::SetUser(std::int32_t userId, const QString &password) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    credentials_.Password = password;
    changed = credentials_.UserId != userId;
    credentials_.UserId = userId;
  }
  SetLastError(esNone, 0);
  if (changed && IsConnected()) Disconnect();
}

std::int32_t TClientContainer::UserId() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return credentials_.UserId;
}

void TClientContainer::SetClientBuild(std::int32_t build) {
  std::lock_guard<std::mutex> lock(stateLock_);
  credentials_.ClientBuild = build;
}

TLoginCredentials TClientContainer::Credentials() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return credentials_;
}

std::unique_ptr<TIdJob> TClientContainer::CreateLoginJob(THelloReceived hello) const {
  const TLoginCredentials c = Credentials();
  if (LoginJobFactory) return LoginJobFactory(c, std::move(hello));
  auto job = std::make_unique<TAuthJob>(c.UserId, c.Password, c.ClientBuild);
  job->KeyPins = KeyPins;
  job->OnHelloReceived = [hello = std::move(hello)](TAuthJob &, std::int32_t third,
                                                    std::int32_t fourth, std::int32_t time) {
    return hello(third, fourth, time);
  };
  return job;
}

void TClientContainer::SetLastError(TErrorSource kind, std::int32_t code, const QString &text) {
  lastErrorKind_ = kind;
  lastErrorCode_ = code;
  lastErrorText_ = text;
}

void TClientContainer::Log(const QString &text) {
  if (!OnLog) return;
  // Called from any thread, also while a failure unwinds: the sink's own failure stops here.
  GuardBoundary("TClientContainer.Log", [&] { OnLog(this, text); });
}

// --- the first hello ------------------------------------------------------------

bool TClientContainer::ClientHello(TIdBaseClient &client) {
  std::unique_lock<std::mutex> lock(stateLock_);
  TClientSlot *slot = nullptr;
  for (const auto &s : slots_) {
    if (s->Client.get() == &client) slot = s.get();
  }
  // A stopped attempt never wins, so a hello that comes late cannot undo a Disconnect.
  if (active_ || !slot || client.StopRequested() || !connecting_) {
    lock.unlock();
    Log(QStringLiteral("Client RCV Hello message ") + client.GetName());
    return false;
  }
  active_ = slot;
  connecting_ = false;
  std::vector<std::unique_ptr<TCustomJob>> moved;
  for (auto &job : pending_) moved.push_back(std::move(job));
  pending_.clear();
  client.QueueJobs(std::move(moved));
  lock.unlock();
  Log(QStringLiteral("УСТАНОВЛЕН АКТИВНЫЙ КЛИЕНТ ") + client.GetName());
  return true;
}

// --- reports ------------------------------------------------------------------------

void TClientContainer::AttemptFailed(int attempt, TErrorSource kind, std::int32_t code) {
  if (TClientSlot *slot = SlotOfAttempt(attempt)) ClientError(slot->Client.get(), kind, code);
}

void TClientContainer::ThreadTerminated(int attempt) {
  TClientSlot *slot = SlotOfAttempt(attempt);
  if (!slot) return;
  slot->Thread.reset();
  bool wasActive;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    wasActive = active_ == slot;
    if (wasActive) active_ = nullptr;
  }
  if (wasActive) slot->Client->Log(QStringLiteral("active client thread terminated"));
}

void TClientContainer::ClientError(TIdBaseClient *client, TErrorSource kind, std::int32_t code) {
  TClientSlot *slot = SlotOf(client);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Counted once per attempt, so that one failing server never stands for another
    // that is still trying.
    --attempts_;
    if (connecting_ && attempts_ > 0) return;
    if (active_ && active_ != slot) return;
    connecting_ = false;
  }
  DropJobs(kind, code, client);
  std::lock_guard<std::mutex> lock(stateLock_);
  if (active_ == slot) active_ = nullptr;
}

void TClientContainer::ClientDisconnected(TIdBaseClient *client) {
  TClientSlot *slot = SlotOf(client);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    if (!slot || active_ != slot) return;
  }
  DropAllJobs(esUser, kUserErrCancelled);
  disconnecting_ = false;
  Log(QStringLiteral("Disconnected ") + client->GetName());
  std::lock_guard<std::mutex> lock(stateLock_);
  if (active_ == slot) active_ = nullptr;
}

void TClientContainer::Disconnect() {
  if (disconnecting_) return;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    connecting_ = false;
  }
  disconnecting_ = true;
  // The threads close their own sockets when they see the stop; a failure on the
  // way out is not reported.
  for (auto &slot : slots_) {
    slot->Client->StopThread(false);
    if (!slot->Thread) slot->Client->Disconnect();
    // Reports of the stopped attempt that are still on their way are not news.
    slot->Attempt = 0;
    GuardBoundary("TClientContainer.Disconnect", [&] { ClientDisconnected(slot->Client.get()); });
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    active_ = nullptr;
  }
  GuardBoundary("TClientContainer.Disconnect", [this] { DropAllJobs(esUser, kUserErrCancelled); });
  disconnecting_ = false;
}

// --- dropping and handing back ----------------------------------------------------

void TClientContainer::DropAllJobs(TErrorSource kind, std::int32_t code) {
  DropJobs(kind, code, nullptr);
}

void TClientContainer::DropJobs(TErrorSource kind, std::int32_t code, const TIdBaseClient *client) {
  Log(QStringLiteral("DropAllJobs started"));
  QStringList lines;
  std::vector<std::unique_ptr<TCustomJob>> batch;
  {
    std::lock_guard<std::mutex> state(stateLock_);
    TClientSlot *slot = active_;
    std::unique_lock<std::mutex> jobs;
    bool running = false;
    // A failure before any hello leaves no active client, but the jobs that waited
    // for it are still told what went wrong.
    QString failureText = client ? client->LastFailureText() : QString();
    if (slot) {
      failureText = slot->Client->LastFailureText();
      jobs = std::unique_lock<std::mutex>(slot->JobLock);
      if (slot->Parked) {
        batch.push_back(std::move(slot->Parked));
        lines << QStringLiteral("Dropped Active");
      } else if (slot->Running) {
        running = true;
        lines << QStringLiteral("Dropped Active");
      }
      std::vector<std::unique_ptr<TCustomJob>> queued = slot->Client->TakeAllJobs();
      lines << QStringLiteral("Dropped %1 Passive").arg(queued.size());
      for (auto &job : queued) batch.push_back(std::move(job));
    }
    lines << QStringLiteral("Droped %1 Temp").arg(pending_.size());
    for (auto &job : pending_) batch.push_back(std::move(job));
    pending_.clear();
    for (auto &item : batch) {
      if (TIdJob *job = item->AsIdJob()) job->SetError(kind, code, failureText);
    }
    if (running) {
      // Its thread still runs the active job: the rest waits with it, so that the job
      // is completed once, first, and only after it has let go of the connection,
      // which is done and ends the exchange at its next wait.
      slot->DropRequested = true;
      slot->DropKind = kind;
      slot->DropCode = code;
      for (auto &job : batch) slot->DropTail.push_back(std::move(job));
      batch.clear();
      slot->Client->StopThread(false);
    }
  }
  for (const QString &line : lines) Log(line);
  if (!batch.empty()) unload_->AddJobs(std::move(batch));
  Log(QStringLiteral("DropAllJobs end"));
}

void TClientContainer::HandBackJob(std::unique_ptr<TCustomJob> job) {
  unload_->AddJob(std::move(job));
}

void TClientContainer::HandBackJobs(std::vector<std::unique_ptr<TCustomJob>> jobs) {
  unload_->AddJobs(std::move(jobs));
}

int TClientContainer::HandBackCount() const {
  return unload_->Count();
}

void TClientContainer::HandBack(std::unique_ptr<TIdJob> job) {
  if (std::unique_ptr<TRNembJob> pushed = TakeAs<TRNembJob>(job)) {
    if (!pushed->Failed()) pushed->MessageType = GetMsgType(pushed->TypeWord);
    DispatchPushedMessage(pushed);
  } else if (auto *fetch = dynamic_cast<TCustomShortMsgJob *>(job.get());
             fetch && fetch->OnDoneEx) {
    // Held apart from the job: the completion may move the job out of its pointer.
    const TCustomShortMsgJob::TDoneExEvent onDoneEx = fetch->OnDoneEx;
    std::unique_ptr<TCustomShortMsgJob> fetched = TakeAs<TCustomShortMsgJob>(job);
    onDoneEx(fetched);
  } else if (job->OnDone) {
    job->OnDone(job.get());
  }
}

void TClientContainer::DispatchPushedMessage(std::unique_ptr<TRNembJob> &job) {
  if (OnRcvNemb) OnRcvNemb(job);
}
