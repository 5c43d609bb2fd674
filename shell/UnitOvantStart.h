// The program's entry sequence: a process either only mails the log, or hands its command
// line to the instance already running, or becomes the one running instance, which
// creates the hidden main form, publishes its address and runs until the program ends.
// What the sequence calls out to (the mail sender, the main form, the boxes) comes in as
// handlers, so that the program installs the real ones and the tests their own.
#pragma once

#include "shell/UnitSingleInstance.h"

#include <QString>

#include <functional>
#include <memory>

class TOvantFormMessages;

// What the sequence needs of the main form once it exists.
class TMainFormHost {
 public:
  virtual ~TMainFormHost() = default;
  // False when the form's own start-up failed (it has told the user): nothing is
  // published and the program ends.
  virtual bool EventListenerExists() const = 0;
  // The silent sign-in with the saved login, or the login form.
  virtual void StartLogin() = 0;
};

struct TStartHandlers {
  std::function<void()> SendSupportMail;
  // Makes the main form, which installs its actions on the message table it is given.
  std::function<std::unique_ptr<TMainFormHost>(TOvantFormMessages &)> CreateMainForm;
  // Unset: the message box of ShowStartErrorBox / ShowStartMessageBox.
  std::function<void(const QString &)> ShowError;
  std::function<void(const QString &)> ShowMessage;
  // Unset: the application's event loop.
  std::function<void()> RunMessageLoop;
};

struct TStartOptions {
  TInstanceAddress Address;  // empty folder: DefaultInstanceAddress()
  // How long a later start waits for the running instance to take its command line.
  int HandOverTimeoutMs = 10000;
};

inline constexpr char kInstanceNotAnswering[] = "Приложение уже запущено но не отвечает";
inline constexpr char kStartErrorCaption[] = "Сообщение об ошибке";
// Followed by the system's reason.
inline constexpr char kInstanceLockFailed[] =
    "Не удалось проверить, не запущено ли приложение уже. Запуск прерван: ";

// Runs the whole sequence and gives the exit code: 0, or 1 when the first instance could
// not start (told to the user) or a failure the user was told about ended its run.
int RunOvantStart(TStartHandlers handlers, TStartOptions options = {});

void ShowStartErrorBox(const QString &text);
void ShowStartMessageBox(const QString &text);
