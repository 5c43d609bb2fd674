// Built with ThreadSanitizer on its own: a session's connection is closed by its own
// thread while the server's destructor shuts it down from another, as the message server
// does when a test ends with a session still running. Any unordered access to the
// descriptor is reported and fails the run.
#include "tests/peers/PeerSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

int main() {
  for (int round = 0; round < 50; ++round) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      std::perror("socketpair");
      return 2;
    }
    PeerConnection connection(pair[0]);
    std::atomic<bool> go{false};
    std::thread session([&] {
      while (!go) std::this_thread::yield();
      connection.Close();
    });
    std::thread destroyer([&] {
      while (!go) std::this_thread::yield();
      connection.Shutdown();
    });
    go = true;
    session.join();
    destroyer.join();
    ::close(pair[1]);
  }
  std::puts("no race");
  return 0;
}
