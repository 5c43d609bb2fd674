// What the online client knows of a component that follows pushed data: it starts the
// component once it has been online a while, resets it when it goes offline, offers it
// every pushed message first, and tells it when the client itself goes. The components
// know the client; the client knows only this.
#pragma once

#include <cstdint>
#include <memory>

class TRNembJob;

enum class TPushOutcome { NotMine, Handled, Kept };

class TOnlineSubscriber {
 public:
  // True when the component began its subscription and first load.
  virtual bool Start() = 0;
  virtual void Reset() = 0;
  virtual bool AcceptsMessageType(std::int32_t msgType) const = 0;
  // Offered every pushed message first. NotMine: the next subscriber (and then the
  // short-message dispatcher) gets it. Handled: taken, the job stays with the caller.
  // Kept: taken and moved out of job (the callee owns it now).
  virtual TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) = 0;
  // The client is being destroyed: it must not be named any more.
  virtual void ClientGone() = 0;

 protected:
  ~TOnlineSubscriber() = default;
};
