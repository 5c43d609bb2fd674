/*
 * Turns SIGTERM and SIGINT into callbacks run by the event loop. The constructor opens the pipe,
 * watches its read end and then installs the handler, which writes one byte per signal; Drain
 * reads the bytes back and makes one call for each. The pipe and the saved handlers are
 * process-wide, so a second object must wait until the first is destroyed.
 */
#include "shell/UnitStopSignals.h"

#include "core/UnitErrorGuard.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Written by the handler, read by the GUI thread; -1 while no object is installed.
volatile sig_atomic_t gWriteEnd = -1;
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[2];

void OnSignal(int signal) {
  // The interrupted code may be about to test its own errno, which write can change.
  const int saved = errno;
  const int fd = gWriteEnd;
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a close request: losing this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

TStopSignals::TStopSignals(std::function<void(int signal)> onSignal, QObject *parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  assert(gPipe[0] < 0);
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  gWriteEnd = gPipe[1];
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (::sigaction(kSignals[i], &action, &gPrevious[i]) != 0) installed_ = false;
  }
}

TStopSignals::~TStopSignals() {
  if (gPipe[0] < 0) return;
  // Handlers go back before the descriptors close; otherwise a late signal could write into a
  // closed or reused descriptor.
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  gWriteEnd = -1;
  delete notifier_;
  notifier_ = nullptr;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TStopSignals::Drain() {
  unsigned char numbers[16];
  ssize_t n;
  // The read end is non-blocking: an empty pipe gives -1 and ends the loop instead of freezing the
  // GUI.
  while ((n = ::read(gPipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signal = numbers[i];
      if (onSignal_)
        GuardBoundary(
            "TStopSignals", [&] { onSignal_(signal); }, this);
    }
  }
}
