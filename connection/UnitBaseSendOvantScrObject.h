// Base of the components that keep local data in step with data the server pushes
// (catalog receiver, forum controller, trading terminals): one life cycle on the
// online client (subscribe and load once it has been online a while, reset when it
// goes offline) and the first offer of every pushed message of its type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "connection/UnitOnlineSubscriber.h"

class TIdJob;
class TOnlineClient;
class TRNembJob;

// The flags of the state byte (State()).
//
//   Idle --Start--> Subscribing + FirstLoad --subscription confirmed--> Subscribed
//     |                   |                 --refused------------------> Idle
//     |                   +-- (no subscription sent: Idle + FirstLoad)
//     |
//   first load done: -FirstLoad; when changes are pending and the subscription is not
//     yet confirmed, +SecondLoad, and the second load done: -SecondLoad
//   a failed load, Reset, an unsubscribe: Idle
//
//   BeforeStart and PendingCount are held only while their handlers run.
enum TScrStateFlag : std::uint8_t {
  kScrIdle = 1,
  kScrSubscribing = 2,  // the subscription request is on its way
  kScrBeforeStart = 4,
  kScrPendingCount = 8,
  kScrFirstLoad = 0x10,   // the first load is on its way
  kScrSecondLoad = 0x20,  // a load of what the first one missed is on its way
  kScrSubscribed = 0x40,
};

class TBaseSendOvantScrObject : public TOnlineSubscriber {
 public:
  TBaseSendOvantScrObject();
  // Leaves its client's subscriber list, unless the client is going too.
  virtual ~TBaseSendOvantScrObject();
  TBaseSendOvantScrObject(const TBaseSendOvantScrObject &) = delete;
  TBaseSendOvantScrObject &operator=(const TBaseSendOvantScrObject &) = delete;

  using TNotifyEvent = std::function<void(TBaseSendOvantScrObject *sender)>;
  using TResultEvent = std::function<void(TBaseSendOvantScrObject *sender, int &result)>;
  TResultEvent OnBeforeStart;
  TResultEvent OnGetPendingCount;
  TNotifyEvent OnReady;
  TNotifyEvent OnSubscribe;
  TNotifyEvent OnLoad;
  std::function<void(TBaseSendOvantScrObject *sender, int value)> OnUnsubscribe;

  TOnlineClient *Client() const { return client_; }
  void SetClient(TOnlineClient *client);
  void SetRegistered(bool on);
  std::int32_t AcceptedType() const { return acceptedType_; }
  void SetAcceptedType(std::int32_t msgType) { acceptedType_ = msgType; }
  std::uint8_t State() const { return state_; }

  bool Start() override;
  bool IsSubscribed() const { return (state_ & kScrSubscribed) != 0; }
  void SubscribeDone(TIdJob *job);
  void LoadDone(TIdJob *job);

  virtual bool IsBusy() const;
  virtual void DoReady();
  // Empty here: a subclass that takes the message sets handled, and moves the job out
  // of the pointer when it keeps it.
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) override;
  bool AcceptsMessageType(std::int32_t msgType) const override;

  virtual int DoBeforeStart();
  virtual int DoGetPendingCount();
  // True when a request was sent.
  virtual bool DoSubscribe();
  virtual bool DoLoad();
  virtual void DoUnsubscribe(int value);
  virtual bool CanSubscribe() const { return true; }
  void Reset() override;

 protected:
  void DropState(std::uint8_t flags) { state_ &= static_cast<std::uint8_t>(~flags); }

  std::uint8_t state_ = kScrIdle;

 private:
  void ClientGone() override { client_ = nullptr; }

  TOnlineClient *client_ = nullptr;  // not owned; forgets it when the client goes
  std::int32_t acceptedType_ = 0;
};
