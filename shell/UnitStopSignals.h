// TStopSignals: SIGTERM (a desktop session's end, `systemctl --user stop`) and SIGINT
// (Ctrl+C in a terminal) as the program's close request. The handler only writes the
// signal's number into a pipe whose other end the GUI thread's event loop watches, so
// the close runs there, like a close request that came through the instance address.
// The previous handlers come back when the object goes.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TStopSignals : public QObject {
 public:
  // Told each signal on the GUI thread, in the order they came. One object at a time.
  explicit TStopSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
  ~TStopSignals() override;
  TStopSignals(const TStopSignals &) = delete;
  TStopSignals &operator=(const TStopSignals &) = delete;

  // False when the pipe or a handler could not be set up (the signals then end the
  // process as before).
  bool Installed() const { return installed_; }

 private:
  void Drain();

  std::function<void(int signal)> onSignal_;
  QSocketNotifier *notifier_ = nullptr;  // child
  bool installed_ = false;
};
