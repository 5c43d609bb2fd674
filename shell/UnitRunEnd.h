// TRunEnd: how the run of the one instance ends, whoever asks for it: a close request
// from outside (the instance address, SIGTERM, SIGINT), the user's own exit, or the
// program on a failure it has told the user about. The request is kept, so that one made
// before the event loop runs (a start-up that fails, a close while the start-up still
// asks its questions) ends the run all the same, and the start-up's boxes still open are
// closed unanswered: nobody answers a question for the user.
//
//   starting --RunLoop--> looping --loop returns--> ended
//   starting / looping --Request(code)--> ending (the first code kept; the start-up's
//     boxes closed; a looping run's loop told to end; a starting run never loops)
#pragma once

#include <QList>
#include <QPointer>

#include <functional>

class QMessageBox;

class TRunEnd {
 public:
  // Becomes the run's end for as long as it lives (one run at a time).
  TRunEnd();
  ~TRunEnd();
  TRunEnd(const TRunEnd &) = delete;
  TRunEnd &operator=(const TRunEnd &) = delete;

  static TRunEnd *Current();

  void Request(int exitCode);
  bool Requested() const { return requested_; }
  int ExitCode() const { return exitCode_; }
  // Runs the loop unless the end was asked for already.
  void RunLoop(const std::function<void()> &loop);
  // True while a box of the start-up waits for the user.
  bool StartupBoxOpen() const;

  // A box of the start-up, shown modally and closed unanswered (Cancel) when the run
  // ends meanwhile; once the end was asked for it is not shown at all.
  int ExecStartupBox(QMessageBox &box);

 private:
  bool requested_ = false;
  int exitCode_ = 0;
  bool looping_ = false;
  QList<QPointer<QMessageBox>> boxes_;  // the start-up boxes now open
};

// The run's end when there is one; without a run (a main form made by a test), the
// application is told to quit once the caller has returned, as a run that loops would be.
void RequestRunEnd(int exitCode);
bool RunEndRequested();
// TRunEnd::ExecStartupBox of the run's end, or the box shown as any other without a run.
int ExecStartupBox(QMessageBox &box);
