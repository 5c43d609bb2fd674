// The idle time the X server keeps for its screen saver: milliseconds since the last
// keyboard or mouse input on the display. Kept apart from every Qt unit because the X
// headers define macros (Bool, Status, None) that clash with Qt's names.
#pragma once

#include <cstdint>
#include <memory>

class TX11IdleTime {
 public:
  // Opens its own connection to $DISPLAY; none when there is no X server or it lacks the
  // screen-saver extension.
  static std::unique_ptr<TX11IdleTime> Open();
  ~TX11IdleTime();
  TX11IdleTime(const TX11IdleTime &) = delete;
  TX11IdleTime &operator=(const TX11IdleTime &) = delete;

  // Raises Exception when the server does not answer.
  std::int64_t IdleTime();

 private:
  struct State;
  explicit TX11IdleTime(std::unique_ptr<State> state);
  std::unique_ptr<State> d_;
};
