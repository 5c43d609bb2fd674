// The program's one error policy and the two helpers that carry it: the boundary guard,
// which catches and logs, and the scope guard, which cleans up while an exception passes.
//
// How each layer reports failure:
// - The data layer (core/base: TADOSimpleBridge and its selects, the message-number
//   store) answers with a Boolean and keeps the text in LastError; only the few calls
//   documented to raise throw EDbError.
// - Everything else throws Exception (core/base/Exception.h) with the message text, or
//   lets a library's std::exception pass; a routine does not catch to carry on.
// - Exceptions are caught only at the boundaries, each by GuardBoundary, which logs the
//   message and the sender through the program's log and tells the caller it failed:
//     event-bus delivery (a listener, a posted event, a listener's timer),
//     job completion (the hand-back of a finished or pushed job to the GUI thread),
//     thread loops (connection threads, queue workers, timer and download threads),
//     Qt event handlers that call out to handlers of other units (nothing may reach
//     Qt's event loop), and the calls of another unit's handler that the caller must
//     survive (a destructor, a chain of listeners).
//   A narrower catch is kept only where one kind of failure has its own answer (a
//   connection failure mapped to its error code, a database error logged as such).
// - Clean-up that must happen whatever leaves a scope is a scope guard (TScopeExit,
//   TBridgeBatch), never a catch that cleans up and rethrows.
#pragma once

#include <exception>
#include <utility>

class QObject;

// Writes "SystemError <sender>: <message>" with the calling stack to the program's log,
// and what can be told of the object when one is given (GUI thread only). A failure of
// the log itself is written as "ServerException() <message>" instead.
void LogBoundaryFailure(const char *sender, const std::exception *error,
                        const QObject *object) noexcept;

// Runs the action; whatever it throws is logged under the sender's name ("Class.Method")
// and goes no further. True when the action ran to its end.
template <class F>
bool GuardBoundary(const char *sender, F &&action, const QObject *object = nullptr) noexcept {
  try {
    std::forward<F>(action)();
    return true;
  } catch (const std::exception &error) {
    LogBoundaryFailure(sender, &error, object);
  } catch (...) {
    LogBoundaryFailure(sender, nullptr, object);
  }
  return false;
}

// The same guard for an action with a result: the action's result, or the fallback
// when it raised.
template <class T, class F>
T GuardedValue(const char *sender, T fallback, F &&action,
               const QObject *object = nullptr) noexcept {
  GuardBoundary(
      sender, [&] { fallback = std::forward<F>(action)(); }, object);
  return fallback;
}

// Runs its clean-up whatever leaves the scope: the normal end or an exception. A
// clean-up that raises at the normal end passes its exception on; one that raises while
// another exception leaves the scope is logged, and the first one goes on.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F cleanup) : cleanup_(std::move(cleanup)) {}
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      GuardBoundary("TScopeExit", cleanup_);
    } else {
      cleanup_();
    }
  }
  TScopeExit(const TScopeExit &) = delete;
  TScopeExit &operator=(const TScopeExit &) = delete;

 private:
  F cleanup_;
  int unwinding_ = std::uncaught_exceptions();
};
template <class F>
TScopeExit(F) -> TScopeExit<F>;
