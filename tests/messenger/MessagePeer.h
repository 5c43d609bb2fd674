// The loop of a test message server on loopback: signs the client in, pushes what the
// test hands it between the client's units and gives each unit to the owner's answer.
// The owner keeps it as its last member, so that the peer's thread stops first.
#pragma once

#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// The service's plain answers: sends confirmed with the server's date, subscriptions and
// fetches confirmed, history and contact-list requests answered empty. Number counts the
// confirmations of the session; false for a unit it leaves to the caller.
inline bool AnswerPlainUnit(PeerSecureSession &s, const PeerClientUnit &u, std::int32_t serverDate,
                            std::int32_t &number) {
  switch (u.Command) {
    case cmdSNemb:
      ConfirmSentMessage(s, u.Sent, serverDate, 0, 1, ++number);
      return true;
    case cmdFetchPM:
    case cmdSubscribePM:
    case cmdUnSubscribePM:
      s.Send(PeerUnits::Confirmation(u.Words[0], u.Words[1], u.Words[2], 0, 1, ++number));
      return true;
    case cmdSubscribe3:
      s.Send(PeerUnits::Confirmation(0, 0, 0, 0, 1, ++number));
      return true;
    case cmdGetPM4:
    case cmdGetHistoryByTime:
    case cmdGetHistoryN:
      s.Send(PeerUnits::Ok());
      return true;
    default:
      return false;
  }
}

class MessagePeer {
 public:
  // Runs on the peer's thread for every unit the client sent.
  using TAnswer = std::function<void(PeerSecureSession &, const PeerClientUnit &)>;

  MessagePeer(std::int32_t user, const QByteArray &password, TAnswer answer)
      : answer_(std::move(answer)), peer_([this](PeerSession &s) { Serve(s); }) {
    login_.AddUser(user, password);
  }
  ~MessagePeer() { stop_ = true; }

  std::uint16_t Port() const { return peer_.Port(); }
  QString Failures() const { return peer_.Failures(); }
  int SessionCount() const { return peer_.SessionCount(); }
  void Push(const PeerUnits::Message &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.push_back(m);
  }

 private:
  void Serve(PeerSession &raw) {
    std::unique_ptr<PeerSecureSession> s = login_.Login(raw);
    if (!s) return;
    while (!stop_) {
      std::deque<PeerUnits::Message> pushes;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pushes.swap(pushes_);
      }
      for (const PeerUnits::Message &m : pushes) PushMessage(*s, m);
      PeerClientUnit unit;
      if (!ReadClientUnit(*s, unit, 50)) {
        if (!raw.Failure().isEmpty()) return;
        continue;
      }
      answer_(*s, unit);
    }
  }

  TAnswer answer_;
  PeerLoginServer login_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards pushes_
  std::deque<PeerUnits::Message> pushes_;
  TestMessageServer peer_;  // last: its thread stops before the rest goes
};
