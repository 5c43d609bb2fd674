// A peer on 127.0.0.1 for the fuzz targets of exchanges read from a socket: it answers
// the n-th connection of a run with the n-th of the given replies and closes its
// sending side, so that the client reads exactly those bytes and meets the end of the
// stream, never a wait, when they run out. What the client sends is left unread.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/peers/PeerSocket.h"

class CannedReplyPeer {
 public:
  std::uint16_t Port() const { return listener_.Port(); }

  void Serve(QList<QByteArray> replies) {
    stop_ = false;
    thread_ = std::thread([this, replies = std::move(replies)] {
      for (qsizetype n = 0;; ++n) {
        const int fd = listener_.Accept(kAcceptWaitMs);
        if (fd < 0) return;
        auto connection = std::make_unique<PeerConnection>(fd);
        if (stop_) return;
        connection->Send(replies.value(n));
        ::shutdown(fd, SHUT_WR);
        // Closed at the end of the run: a close now, with the client's bytes unread,
        // would reset the stream before the client has read the reply.
        open_.push_back(std::move(connection));
      }
    });
  }

  // Ends the run once the client is done with its connections.
  void Finish() {
    stop_ = true;
    // The serving thread waits in accept: one more connection wakes it.
    const int wake = PeerConnectTo(Port());
    thread_.join();
    if (wake >= 0) ::close(wake);
    open_.clear();
  }

 private:
  // Only a client that never connects lets a wait run this long.
  static constexpr int kAcceptWaitMs = 10000;

  PeerListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<PeerConnection>> open_;  // the serving thread's, until joined
};
