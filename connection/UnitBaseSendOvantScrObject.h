// Base of the components that keep local data in step with data the server pushes
// (catalog receiver, forum controller, trading terminals): one life cycle on the
// online client (subscribe and load once it has been online a while, reset when it
// goes offline) and the first offer of every pushed message of its type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TIdJob;
class TOnlineClient;
class TRNembJob;

// State bits.
inline constexpr std::uint8_t kScrIdle = 1;
inline constexpr std::uint8_t kScrSubscribing = 2;
inline constexpr std::uint8_t kScrBeforeStart = 4;
inline constexpr std::uint8_t kScrPendingCount = 8;
inline constexpr std::uint8_t kScrFirstLoad = 0x10;
inline constexpr std::uint8_t kScrSecondLoad = 0x20;
inline constexpr std::uint8_t kScrSubscribed = 0x40;

class TBaseSendOvantScrObject {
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

  bool Start();
  bool IsSubscribed() const { return (state_ & kScrSubscribed) != 0; }
  void SubscribeDone(TIdJob *job);
  void LoadDone(TIdJob *job);

  virtual bool IsBusy() const;
  virtual void DoReady();
  // Empty here: a subclass that takes the message sets handled, and moves the job out
  // of the pointer when it keeps it.
  virtual void ReceivePushedMessage(std::unique_ptr<TRNembJob> &job, bool &handled);
  virtual bool AcceptsMessageType(std::int32_t msgType) const;

  virtual int DoBeforeStart();
  virtual int DoGetPendingCount();
  // True when a request was sent.
  virtual bool DoSubscribe();
  virtual bool DoLoad();
  virtual void DoUnsubscribe(int value);
  virtual bool CanSubscribe() const { return true; }
  virtual void Reset();

 protected:
  std::uint8_t state_ = kScrIdle;

 private:
  friend class TOnlineClient;
  void ClientGone() { client_ = nullptr; }

  TOnlineClient *client_ = nullptr;  // not owned; forgets it when the client goes
  std::int32_t acceptedType_ = 0;
};
