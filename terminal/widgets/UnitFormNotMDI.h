// TFormNotMDI: the plain window in which the terminal shows one frame outside its MDI
// windows (the new request, the calculator, the filter library). Its creator puts the
// frame in and sets caption and size. It also takes the result of a request sent from
// the new-request frame: JobDone closes it on success, or tells the error and either
// stays open (the request did not go out) or closes (only the old one was not withdrawn).
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCloseEvent;
class QKeyEvent;
class TIdJob;

class TFormNotMDI : public QWidget {
  Q_OBJECT
 public:
  using TCloseEvent = std::function<void(TFormNotMDI *form, QCloseEvent *event)>;
  using TKeyEvent = std::function<void(TFormNotMDI *form, QKeyEvent *event)>;

  // A window of its own, freed with the owner (the terminal window) at the latest.
  explicit TFormNotMDI(QWidget *owner = nullptr);

  // The frame fills the window; the window owns it from now on.
  void SetFrame(QWidget *frame);
  QWidget *Frame() const { return frame_; }
  QAbstractButton *DefaultButton() const { return defaultButton_; }
  void SetDefaultButton(QAbstractButton *button) { defaultButton_ = button; }

  // Replace the closing (default: hidden and freed) and the key handling (default:
  // Escape closes, Ctrl+Enter presses the default button).
  TCloseEvent OnClose;
  TKeyEvent OnKeyDown;
  // Keys both handlers leave alone: Escape closes, Ctrl+Enter presses the default button.
  void FormKeyDown(QKeyEvent *event);

  // The message text a finished send job gives, and whether the window closes after it.
  static QString JobDoneText(const TIdJob &job, bool &close);

 public slots:
  // The completion of the jobs of a request this window's frame sent.
  void JobDone(TIdJob *job);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The handler of the keys, the replaced one or FormKeyDown; accepts what it handled.
  void HandleKey(QKeyEvent *event);
  void WatchKeys(QObject *object);

  QPointer<QWidget> frame_;
  QPointer<QAbstractButton> defaultButton_;
};
