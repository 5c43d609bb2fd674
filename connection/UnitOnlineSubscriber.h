// What the online client knows of a component that follows pushed data: it starts the
// component once it has been online a while, resets it when it goes offline, offers it
// every pushed message first, and tells it when the client itself goes. The components
// know the client; the client knows only this.
#pragma once

#include <cstdint>
#include <memory>

class TRNembJob;

class TOnlineSubscriber {
 public:
  // True when the component began its subscription and first load.
  virtual bool Start() = 0;
  virtual void Reset() = 0;
  virtual bool AcceptsMessageType(std::int32_t msgType) const = 0;
  // A component that takes the message sets handled, and moves the job out of the
  // pointer when it keeps it.
  virtual void ReceivePushedMessage(std::unique_ptr<TRNembJob> &job, bool &handled) = 0;
  // The client is being destroyed: it must not be named any more.
  virtual void ClientGone() = 0;

 protected:
  ~TOnlineSubscriber() = default;
};
