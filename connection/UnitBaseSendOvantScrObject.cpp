/*
 * Drives the subscribe-and-load cycle of one object as bits in a single state byte. Start sends
 * both requests through the handlers, and SubscribeDone and LoadDone, which may come in either
 * order, each clear their own bit. Once only Idle or only Subscribed is left, the object is no
 * longer busy and DoReady lets OnReady through.
 */
#include "connection/UnitBaseSendOvantScrObject.h"

#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "core/UnitErrorGuard.h"

namespace {

// Holds a state bit while a handler runs, also when it raises.
class FlagWhile {
 public:
  FlagWhile(std::uint8_t &state, std::uint8_t flag)
      : state_(state), flag_(flag), had_(state & flag) {
    state_ |= flag_;
  }
  ~FlagWhile() {
    // A bit that was already set belongs to an outer holder and stays. In LoadDone the inner guard
    // of DoGetPendingCount therefore leaves kScrPendingCount for the outer one to clear.
    if (!had_) state_ &= static_cast<std::uint8_t>(~flag_);
  }
  FlagWhile(const FlagWhile &) = delete;
  FlagWhile &operator=(const FlagWhile &) = delete;

 private:
  std::uint8_t &state_;
  std::uint8_t flag_;
  bool had_;
};

}  // namespace

TBaseSendOvantScrObject::TBaseSendOvantScrObject() = default;

TBaseSendOvantScrObject::~TBaseSendOvantScrObject() {
  // ClientGone nulls client_, so a client that went first is not called here.
  if (client_) client_->ForgetScrObject(this);
}

void TBaseSendOvantScrObject::SetClient(TOnlineClient *client) {
  if (client == client_) return;
  if (client_) client_->ForgetScrObject(this);
  client_ = client;
  if (client_) client_->WatchScrObject(this);
}

void TBaseSendOvantScrObject::SetRegistered(bool on) {
  if (!client_) return;
  if (on) {
    client_->AddScrObject(this);
  } else {
    client_->RemoveScrObject(this);
  }
}

bool TBaseSendOvantScrObject::Start() {
  if (!client_ || !client_->IsOnline() || !CanSubscribe()) return false;
  // An exact comparison, so Idle combined with a load bit (0x11) also refuses a second start.
  if (state_ != kScrIdle) return false;
  DoBeforeStart();
  DropState(kScrIdle);
  state_ |= kScrSubscribing;
  if (!DoSubscribe()) {
    DropState(kScrSubscribing);
    state_ |= kScrIdle;
  }
  // Set before DoLoad, so that a LoadDone called from within OnLoad already finds the bit. The
  // usual course is 0x01, 0x12 here, 0x50 once the subscription is confirmed, and 0x40 after the
  // load.
  state_ |= kScrFirstLoad;
  DoLoad();
  return true;
}

void TBaseSendOvantScrObject::SubscribeDone(TIdJob *job) {
  // An answer that comes after Reset finds the bit gone and is ignored.
  if (!(state_ & kScrSubscribing)) return;
  DropState(kScrSubscribing);
  state_ |= job->Failed() ? kScrIdle : kScrSubscribed;
  DoReady();
}

void TBaseSendOvantScrObject::LoadDone(TIdJob *job) {
  // The ready notice follows every load, also one whose handling raises.
  const TScopeExit ready([this] { DoReady(); });
  if (job->Failed()) {
    // Overwrites the whole byte, so a confirmed subscription is forgotten too and Start can run
    // again.
    state_ = kScrIdle;
  } else if (state_ & kScrFirstLoad) {
    DropState(kScrFirstLoad);
    int pending;
    {
      const FlagWhile counting(state_, kScrPendingCount);
      pending = DoGetPendingCount();
    }
    // Changes that came while the first load ran, before the subscription was
    // confirmed, are not covered by it.
    if (pending > 0 && !(state_ & kScrSubscribed)) {
      state_ |= kScrSecondLoad;
      if (!DoLoad()) DropState(kScrSecondLoad);
    }
  } else if (state_ & kScrSecondLoad) {
    DropState(kScrSecondLoad);
  }
}

bool TBaseSendOvantScrObject::IsBusy() const {
  // Compares the whole byte: Subscribed with a load still running (0x50) is busy, and so is Idle
  // while OnBeforeStart runs (0x05).
  return state_ != kScrIdle && state_ != kScrSubscribed;
}

void TBaseSendOvantScrObject::DoReady() {
  if (OnReady && !IsBusy()) OnReady(this);
}

TPushOutcome TBaseSendOvantScrObject::ReceivePushedMessage(std::unique_ptr<TRNembJob> &&) {
  return TPushOutcome::NotMine;
}

bool TBaseSendOvantScrObject::AcceptsMessageType(std::int32_t msgType) const {
  return msgType == acceptedType_;
}

int TBaseSendOvantScrObject::DoBeforeStart() {
  int result = 0;
  if (OnBeforeStart) {
    const FlagWhile running(state_, kScrBeforeStart);
    OnBeforeStart(this, result);
  }
  return result;
}

int TBaseSendOvantScrObject::DoGetPendingCount() {
  int result = 0;
  if (OnGetPendingCount) {
    const FlagWhile running(state_, kScrPendingCount);
    OnGetPendingCount(this, result);
  }
  return result;
}

bool TBaseSendOvantScrObject::DoSubscribe() {
  if (!OnSubscribe) return false;
  OnSubscribe(this);
  return true;
}

bool TBaseSendOvantScrObject::DoLoad() {
  if (!OnLoad) return false;
  OnLoad(this);
  return true;
}

void TBaseSendOvantScrObject::DoUnsubscribe(int value) {
  if (OnUnsubscribe) OnUnsubscribe(this, value);
  Reset();
}

void TBaseSendOvantScrObject::Reset() {
  // An idle object returns early, so repeated resets do not raise OnReady again.
  if (state_ == kScrIdle) return;
  state_ = kScrIdle;
  DoReady();
}
