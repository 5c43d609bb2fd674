// Signing the user in: the login window, the account server's answer, the silent
// sign-in with a remembered password, and the check of a typed password. The account
// server is asked through the message server first (a web-URL job) and, when that job
// fails for the proxy or the user's settings, directly over HTTPS.
//
// States of the login window:
//   idle --OK--> busy (web-URL job queued)
//   busy --job failed, kind 2 or 3--> busy (direct HTTPS request on a worker thread)
//   busy --answer "OK" with wait--> waiting (timer, at most 60 s) --> signed in, closed
//   busy --answer "OK"--> signed in, closed
//   busy --any other answer or failure--> idle with a message
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/UnitWayUp.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QToolButton;
class TIdJob;
class TOnlineClient;
class TRegContainer;
class TTrader;
class TWinHTTP;
class TWinHTTPThread;
class TWebUrlJob;

inline constexpr int UM_LOGINREPLY = 2265;
inline constexpr int kLoginMaxWaitSeconds = 60;

// What the login window asks of the program above the connection; installed at start-up.
class TLoginHost {
 public:
  virtual ~TLoginHost() = default;
  // Closing the login window with nobody signed in ends the program.
  virtual void QuitProgram() = 0;
  // The settings dialog on its proxy page.
  virtual void ShowProxySettings() = 0;
  // A tag of the server-side setting REALTY_URLS (auth_url, reg_url, pwdrestore_url);
  // empty when the setting does not give it.
  virtual QString RealtyUrl(const QString &tag) const = 0;
  // Named pictures of the image registry: "REG_ACT" (the window's icon), "BTN_SETTINGS"
  // (the proxy button) and "JPG_LOGO" (the logo). A null pixmap leaves the place empty.
  virtual QPixmap Image(const QString &name) const = 0;
  // The main form the window belongs to; none: a window of its own.
  virtual QWidget *Owner() const = 0;
};
extern TWayUp<TLoginHost> LoginHostUp;

// The login window's own boxes and its timing; tests set their own.
struct TLoginHooks {
  // A message box owned by the window (no icon, OK), and the Yes/Cancel question; unset:
  // the program's boxes.
  std::function<void(QWidget *owner, const QString &text)> ShowMessage;
  std::function<bool(QWidget *owner, const QString &text)> Confirm;
  // The trusted authorities for the direct HTTPS request; empty: the system's.
  QString CaFile;
  // One unit of the answer's wait.
  int WaitTickMs = 1000;
};
TLoginHooks &LoginHooks();

// Account-server answer.
struct TLoginAnswer {
  QString Status;  // as it came
  std::int32_t UserId = 10000;
  QByteArray ServerPassword;  // machine-bound form, decoded from hex
  QString Rights;
  bool HasWait = false;
  int Wait = 0;      // seconds, at most kLoginMaxWaitSeconds
  QString ErrorMsg;  // decoded from UTF-8
  QString Url;
};
TLoginAnswer ParseLoginAnswer(const QString &text);

// The login template: REALTY_URLS auth_url, else AuthUrl of section Connecting, else the
// built-in default.
QString GetLoginUrlTemplate();
// Every placeholder replaced in one pass (a login cannot bring in another one): the
// login form-encoded, the password as hex, the product kinds. With maskPassword the
// password is stars, for the log.
QString ExpandLoginUrl(const QString &templ, const QString &login, const QString &password,
                       bool maskPassword);
// A direct request may carry the password only over HTTPS.
bool DirectLoginUrlAllowed(const QString &templ);
QString GetRegistrationUrl();
QString GetPasswordRestoreUrl();
// Web links only: http or https with a host; false (nothing opened) for anything else.
bool OpenLoginLink(const QString &address);

void StartLogin(TRegContainer &container);
void RestartLogin(TRegContainer &container);
void ShowChangeUser(TRegContainer &container);
bool CheckAccountPassword(TRegContainer &container, const QString &password, bool remember,
                          QString &message);

class TFormLogin : public QDialog {
 public:
  TFormLogin(QWidget *owner, TRegContainer &container);
  ~TFormLogin() override;

  void ShowLogin();
  void ShowChangeUser();
  bool Busy() const { return busy_; }

  // The controls, named as the window's resource names them.
  QFrame *pMainPanel;
  QLabel *Image1;
  QLabel *LReg;
  QFrame *pTopLeft;
  QLabel *LUser;
  QComboBox *cbLogin;
  QLabel *LPasswd;
  QLineEdit *ePasswd;
  QCheckBox *chSavePwd;
  QLabel *lPwdRestroe;
  QPushButton *BOk;
  QPushButton *bCancel;
  QToolButton *sbProxySettings;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void reject() override;

 private:
  void OnEvent(QObject *sender);
  void SetBusy(bool on);
  void Prepare(const QString &caption, const QString &ok, const QString &cancel);
  void SignIn();
  void JobDone(TWebUrlJob *job);
  void StartDirect();
  void PostReply();
  void LoginReply();
  void HandleAnswer();
  void SignInOk(const TLoginAnswer &answer);
  void WaitTick();
  void EndWait();
  void FinishSignIn();
  void ShowLoginMessage(const QString &text);

  TRegContainer &container_;  // not owned
  TOnlineClient *client_;     // acquired for the window's lifetime
  bool busy_ = false;
  std::unique_ptr<TWinHTTPThread> thread_;
  QString answer_;
  bool failed_ = false;
  QString errorText_;
  QString login_;  // as typed, for the request in flight
  QString password_;
  std::unique_ptr<TTrader> pending_;  // signed in, waiting for the server
  QTimer waitTimer_;
  int waitLeft_ = 0;
  bool cursorSet_ = false;
};

// The window while it exists; for the shell and tests.
TFormLogin *GetLoginForm();
