#include "connection/UnitIdClientThread.h"

#include <QMetaObject>

#include "connection/UnitClientContainer.h"
#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"

TClientSlot::TClientSlot() = default;
TClientSlot::~TClientSlot() = default;

TIdClientThread::TIdClientThread(TClientContainer &owner, TClientSlot &slot, int attempt)
    : owner_(owner), slot_(slot), client_(*slot.Client), attempt_(attempt) {}

TIdClientThread::~TIdClientThread() {
  if (thread_.joinable()) thread_.join();
}

void TIdClientThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

bool TIdClientThread::Stopping() const {
  return client_.StopRequested();
}

void TIdClientThread::Report(bool failed, TErrorSource kind, std::int32_t code) {
  TClientContainer *owner = &owner_;
  const int attempt = attempt_;
  QMetaObject::invokeMethod(
      owner,
      [owner, attempt, failed, kind, code] {
        GuardBoundary("TIdClientThread.Report", [&] {
          if (failed) owner->AttemptFailed(attempt, kind, code);
          owner->ThreadTerminated(attempt);
        });
      },
      Qt::QueuedConnection);
}

void TIdClientThread::Execute() {
  lastActivity_ = JobTickCount();
  const bool ended = GuardBoundary("TIdClientThread.Execute", [this] {
    try {
      if (ConnectAndLogin()) Serve();
    } catch (const std::exception &e) {
      // A stop asked for by the owner is no failure to report.
      if (!Stopping()) {
        failed_ = true;
        failure_ = client_.HandleThreadError(e);
      }
    }
  });
  if (!ended) {
    failed_ = !Stopping();
    failure_ = TFailure{esNone, -1};
  }
  slot_.LoggedIn = false;
  if (client_.Connected()) client_.Disconnect();
  ReleaseCurrentJob(failed_);
  Report(failed_, failure_.Kind, failure_.Code);
}

bool TIdClientThread::ConnectAndLogin() {
  client_.SetEncryptionOn(false);
  client_.ConnectSocket();
  std::unique_ptr<TIdJob> login =
      owner_.CreateLoginJob([this](std::int32_t third, std::int32_t fourth, std::int32_t time) {
        if (!owner_.ClientHello(client_)) {
          client_.Disconnect();
          return false;
        }
        if (owner_.OnHello) owner_.OnHello(nullptr, third, fourth, time);
        return true;
      });
  login->Execute(client_);
  if (login->Failed()) {
    if (!Stopping()) {
      failed_ = true;
      failure_ = TFailure{login->ErrorKind(), login->ErrorCode()};
      // The jobs this failure hands back are told the refusal's own text, not the one
      // an earlier failure of this connection left.
      client_.SetLastFailureText(login->ErrorText());
    }
    client_.Disconnect();
    return false;
  }
  // The protocol is always version 770, which runs encrypted after the login.
  client_.SetEncryptionOn(true);
  slot_.LoggedIn = true;
  return true;
}

int TIdClientThread::TakeNextJob() {
  std::lock_guard<std::mutex> lock(slot_.JobLock);
  std::unique_ptr<TIdJob> next;
  while (!next) {
    std::unique_ptr<TCustomJob> item = client_.TakeNextJob();
    if (!item) break;
    next = TakeIdJob(std::move(item));  // anything else in the queue is freed
  }
  const int remaining = client_.GetJobCount();  // no job is current yet
  current_ = std::move(next);
  currentDone_ = false;
  slot_.Running = current_.get();
  client_.SetCurrentJob(current_.get());
  return remaining;
}

void TIdClientThread::Serve() {
  while (!Stopping()) {
    int remaining = 0;
    if (!current_) remaining = TakeNextJob();
    if (current_) {
      if (current_->EndsConnection()) {
        if (client_.Connected()) TIdDisconnectJob::SendEnd(client_);
        {
          std::lock_guard<std::mutex> lock(slot_.JobLock);
          slot_.Running = nullptr;
          client_.SetCurrentJob(nullptr);
          current_.reset();
        }
        client_.Disconnect();
        return;
      }
      RunCurrentJob();
      CheckDisconnect();
      if (remaining > 0) continue;
    }
    if (Stopping()) return;
    switch (client_.WaitIdle(client_.IdleWait())) {
      case TIdleWake::Data:
        ReadPushed();
        break;
      case TIdleWake::TimedOut:
        CheckDisconnect();
        CheckKeepAlive();
        break;
      case TIdleWake::Woken:
        break;  // a queued job or a stop: the loop looks at both
    }
    CheckDisconnect();
  }
}

void TIdClientThread::RunCurrentJob() {
  current_->Execute(client_);
  currentDone_ = true;
  FinishJob();
}

void TIdClientThread::ReadPushed() {
  const std::uint8_t cmd = client_.ReadCmd();
  if (cmd == cmdEND) throw TEndWorkException(client_.ReadInt32(QString()));
  if (cmd != cmdRNemb) {
    // Nothing tells where the next unit starts once a stray byte has arrived, so
    // reading on would take body bytes for commands: end this connection instead.
    client_.Log(QStringLiteral("Unexpected CMD=") + GetCmdName(cmd));
    throw TFormatException();
  }
  {
    std::lock_guard<std::mutex> lock(slot_.JobLock);
    current_ = std::make_unique<TRNembJob>();  // acknowledged as soon as it is read
    currentDone_ = false;
    slot_.Running = current_.get();
    client_.SetCurrentJob(current_.get());
  }
  RunCurrentJob();
}

void TIdClientThread::FinishJob() {
  if (current_->OnThreadDone) {
    GuardBoundary("TIdClientThread.FinishJob", [this] {
      current_->OnThreadDone(current_.get(), [this] { return Stopping(); });
    });
  }
  std::vector<std::unique_ptr<TCustomJob>> batch;
  {
    std::lock_guard<std::mutex> lock(slot_.JobLock);
    // Told to stop meanwhile: the job stays current and the end of the thread hands
    // it back with whatever drop is waiting.
    if (Stopping() && !slot_.DropRequested) return;
    slot_.Running = nullptr;
    client_.SetCurrentJob(nullptr);
    // Its reply came, so the job keeps its own result even when a drop waits.
    batch.push_back(std::move(current_));
    if (slot_.DropRequested) {
      slot_.DropRequested = false;
      for (auto &job : slot_.DropTail) batch.push_back(std::move(job));
      slot_.DropTail.clear();
    }
  }
  owner_.HandBackJobs(std::move(batch));
  lastActivity_ = JobTickCount();
}

void TIdClientThread::ReleaseCurrentJob(bool failed) {
  std::vector<std::unique_ptr<TCustomJob>> batch;
  {
    std::lock_guard<std::mutex> state(owner_.stateLock_);
    std::lock_guard<std::mutex> lock(slot_.JobLock);
    slot_.Running = nullptr;
    client_.SetCurrentJob(nullptr);
    if (slot_.DropRequested) {
      if (current_) {
        if (!currentDone_)
          current_->SetError(slot_.DropKind, slot_.DropCode, client_.LastFailureText());
        batch.push_back(std::move(current_));
      }
      for (auto &job : slot_.DropTail) batch.push_back(std::move(job));
      slot_.DropTail.clear();
      slot_.DropRequested = false;
    } else if (current_ && failed && owner_.active_ == &slot_) {
      // The failure's drop follows on the GUI thread and takes it first.
      slot_.Parked = std::move(current_);
    } else if (current_) {
      if (!currentDone_) current_->SetUserError(kUserErrCancelled);
      batch.push_back(std::move(current_));
    }
  }
  if (!batch.empty()) owner_.HandBackJobs(std::move(batch));
}

void TIdClientThread::CheckDisconnect() {
  if (!client_.Connected()) throw EIdConnClosedGracefully();
}

void TIdClientThread::CheckKeepAlive() {
  const std::int64_t now = JobTickCount();
  if (now - lastActivity_ <= kKeepAliveIdleMs) return;
  lastActivity_ = now;
  if (client_.Connected() && owner_.KeepAliveWanted()) {
    client_.QueueJob(std::make_unique<TKeepConnectJob>());
  }
}
