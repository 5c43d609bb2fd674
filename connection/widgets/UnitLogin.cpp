// The login window and the sign-in flows around it.
#include "connection/widgets/UnitLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "connection/UnitConnectionJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitSavedLogin.h"
#include "connection/UnitWinHTTP.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"
#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitShellAPI.h"

namespace {

const QString kConnecting = QStringLiteral("Connecting");
const QString kDefaultLoginUrl = QStringLiteral(
    "https://account.vorsilon.ru/index.php?module=user_login&handle=__LOGIN__&pwdhex=__PWD__"
    "&area=__PLATFORMS__");
const QString kDefaultRegUrl = QStringLiteral(
    "https://account.vorsilon.ru/index.php?module=registration&type=__PLATFORMS__"
    "&area=__PLATFORMS__");
const QString kInsecureLogin = QStringLiteral(
    "Адрес сервера аутентификации не защищён (http). Пароль по нему не передаётся: укажите "
    "адрес, начинающийся с https://");
// With what the store lacks, in words the user can act on.
const QString kNotSaved =
    QStringLiteral("Пароль не сохранён: %1. При следующем входе его нужно будет ввести снова");

// A QPointer turns null by itself when the window is deleted, so the code here can test it without
// knowing who destroyed the form. closeEvent also clears it by hand, earlier than the deletion.
QPointer<TFormLogin> gForm;

// The program's own Exception carries its text as a QString and gives it unchanged; the text of
// any other exception is read as UTF-8 from what().
QString ExceptionMessage(const std::exception &e) {
  const auto *own = dynamic_cast<const Exception *>(&e);
  return own ? own->Message() : QString::fromUtf8(e.what());
}

// Opens the settings file anew on each call, so nothing is cached here. A missing key gives an
// empty string, which the callers take as "not configured".
QString IniValue(const QString &key) {
  return TIniFile(LoginIniFileName()).ReadString(kConnecting, key, QString());
}

// Without a registered host the answer is empty, and ConfiguredUrl then falls through to the
// settings file.
QString Realty(const QString &tag) {
  const TLoginHost *host = LoginHostUp.Get();
  return host ? host->RealtyUrl(tag) : QString();
}

// The first non-empty of the server-side setting and the settings file.
QString ConfiguredUrl(const QString &tag, const QString &key) {
  const QString fromServer = Realty(tag);
  return fromServer.isEmpty() ? IniValue(key) : fromServer;
}

// A label drawn as a web link: blue in every state, underlined. Set through its palette
// and font rather than a style sheet, whose style the window would otherwise make and
// apply before it first shows. Only these attributes are set: the rest still follows
// the window's palette and font, as under a style sheet.
void StyleAsLink(QLabel &label, bool bold) {
  // A disabled link keeps the grey of disabled text: blue would offer a click that does
  // nothing.
  QPalette palette;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, QPalette::WindowText, Qt::blue);
  label.setPalette(palette);
  QFont font;
  font.setUnderline(true);
  if (bold) font.setBold(true);
  label.setFont(font);
}

// The cursor is chosen once per call, so it has to be set again whenever the label is enabled or
// disabled; eventFilter does that on EnabledChange.
void ShowLinkCursor(QLabel &label) {
  label.setCursor(label.isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Has to run before the request starts. Both direct paths use it: CheckAccountPassword on its
// local client, and StartDirect on the thread's client before Resume.
void ApplyProxy(TWinHTTP &http) {
  // An account server whose certificate comes from an authority of its own (a company's,
  // or a local stand-in's) is trusted through a file the settings name, next to the
  // system's authorities; verification itself always stays on.
  const QString caFile = LoginHooks().CaFile;
  // The hook's file wins over the settings key. When both are empty CaFile stays empty, and the
  // client relies on the system's authorities alone.
  http.CaFile = caFile.isEmpty() ? IniValue(QStringLiteral("CaFile")) : caFile;
  http.UseProxy(GetProxyInfo());
}

}  // namespace

// Get() may give null when no host is registered, so each use in these flows checks it first and
// goes on without pictures, owner or server-side addresses.
TWayUp<TLoginHost> LoginHostUp("LoginHost");

// Returns the one shared, mutable set of hooks, created on first use. The flows read it at the
// moment they need a hook, so a change takes effect from the next message, question or wait.
TLoginHooks &LoginHooks() {
  static TLoginHooks hooks;
  return hooks;
}

TFormLogin *GetLoginForm() {
  return gForm.data();
}

// Picks the answer apart tag by tag without judging it; the callers decide by Status. A user id
// that is missing or not a number becomes kRegDemoUserId instead of failing the parse.
TLoginAnswer ParseLoginAnswer(const QString &text) {
  TLoginAnswer a;
  a.Status = XmlTagText(QStringLiteral("status"), text);
  bool ok = false;
  const int id = XmlTagText(QStringLiteral("ovantid"), text).toInt(&ok);
  a.UserId = ok ? id : kRegDemoUserId;
  HexToStr(XmlTagText(QStringLiteral("spwd"), text), a.ServerPassword);
  a.Rights = XmlTagText(QStringLiteral("rights"), text);
  // Both tags must be present, which tells an answer without a wait from one whose number can't be
  // read. An empty wait tag still sets HasWait and counts as 15 seconds before the clamp, while a
  // negative number becomes 0.
  a.HasWait = text.contains(QStringLiteral("<wait>")) && text.contains(QStringLiteral("</wait>"));
  if (a.HasWait) {
    const int wait = XmlTagText(QStringLiteral("wait"), text).toInt(&ok);
    a.Wait = std::clamp(ok ? wait : 15, 0, kLoginMaxWaitSeconds);
  }
  // The account server writes this one in UTF-8 within its code-page answer.
  a.ErrorMsg = QString::fromUtf8(WideToAnsi1251(XmlTagText(QStringLiteral("errormsg"), text)));
  a.Url = XmlTagText(QStringLiteral("url"), text);
  return a;
}

QString GetLoginUrlTemplate() {
  const QString configured = ConfiguredUrl(QStringLiteral("auth_url"), QStringLiteral("AuthUrl"));
  return configured.isEmpty() ? kDefaultLoginUrl : configured;
}

// Fills the template in one pass from left to right. With maskPassword the password is replaced by
// asterisks, which is the form meant for the log; the real URL carries the password's code page
// 1251 bytes in hex. Placeholders match in any letter case.
QString ExpandLoginUrl(const QString &templ, const QString &login, const QString &password,
                       bool maskPassword) {
  const QString placeholders[] = {QStringLiteral("__LOGIN__"), QStringLiteral("__PWD__"),
                                  QStringLiteral("__PLATFORMS__")};
  const QString values[] = {
      UrlEncode(login), maskPassword ? QStringLiteral("*****") : StrToHex(WideToAnsi1251(password)),
      GetProductKindList()};
  QString out;
  qsizetype i = 0;
  // Inserted values are never scanned again. UrlEncode leaves letters and underscores alone, so a
  // login typed as __PWD__ comes out of it unchanged; replacing the placeholders one after another
  // would then put the password in its place. Here i moves past the placeholder in the template
  // and the login stays literal.
  while (i < templ.size()) {
    bool replaced = false;
    for (int k = 0; k < 3; ++k) {
      if (templ.mid(i, placeholders[k].size()).compare(placeholders[k], Qt::CaseInsensitive) == 0) {
        out += values[k];
        i += placeholders[k].size();
        replaced = true;
        break;
      }
    }
    // No placeholder starts at this position, so one character is copied and the scan moves on by
    // one.
    if (!replaced) out += templ[i++];
  }
  return out;
}

// Judges the template rather than the expanded URL, so no password is needed for the check. A
// template without the password placeholder passes with any scheme; one that has it passes only
// with https.
bool DirectLoginUrlAllowed(const QString &templ) {
  if (!templ.contains(QStringLiteral("__PWD__"), Qt::CaseInsensitive)) return true;
  return QUrl(templ).scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

// The built-in address holds the placeholder twice, and replace() fills every occurrence. Unlike
// in ExpandLoginUrl, the placeholder must be in upper case here.
QString GetRegistrationUrl() {
  QString url = ConfiguredUrl(QStringLiteral("reg_url"), QStringLiteral("RegUrl"));
  if (url.isEmpty()) url = kDefaultRegUrl;
  return url.replace(QStringLiteral("__PLATFORMS__"), GetProductKindList());
}

// There is no built-in address for this one. When neither the server nor the settings file gives
// it, the result is empty, and Prepare disables the link on that.
QString GetPasswordRestoreUrl() {
  QString url = ConfiguredUrl(QStringLiteral("pwdrestore_url"), QStringLiteral("pwdrestore_url"));
  return url.replace(QStringLiteral("__PLATFORMS__"), GetProductKindList());
}

bool OpenLoginLink(const QString &address) {
  if (address.isEmpty()) return false;
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    WriteLog(QStringLiteral("Login link refused: ") + address);
    return false;
  }
  return ShellExecuteOrReport(gForm.data(), QString(), url.toString(QUrl::FullyEncoded), 1);
}

// ---- the flows

namespace {

// Gives the open window if there is one, otherwise makes it, so that at most one login window is
// current. The container passed in matters only when the window is created.
TFormLogin &EnsureForm(TRegContainer &container) {
  if (!gForm) {
    const TLoginHost *host = LoginHostUp.Get();
    gForm = new TFormLogin(host ? host->Owner() : nullptr, container);  // freed by its close
    gForm->setAttribute(Qt::WA_DeleteOnClose);
  }
  return *gForm;
}

}  // namespace

// Has three outcomes: an open window is only brought to the front, keeping what was typed; with no
// active trader a saved login is used without showing the window; otherwise the window is prepared
// and shown.
void StartLogin(TRegContainer &container) {
  if (gForm) {
    gForm->show();
    gForm->raise();
    gForm->activateWindow();
    return;
  }
  if (!container.ActiveTrader()) {
    QString login;
    QByteArray password;
    std::int32_t userId = 0;
    if (LoadSavedLogin(login, password, userId)) {
      WriteLog(QStringLiteral("Вход с сохранённым паролем: ") + login);
      // The saved login is taken over as it stands: no request to the account server is made on
      // this path.
      container.SetActiveTrader(std::make_unique<TTrader>(userId, password, login));
      return;
    }
  }
  EnsureForm(container).ShowLogin();
}

// The clearing comes first because StartLogin tries the saved login only while no trader is
// active.
void RestartLogin(TRegContainer &container) {
  container.ClearTraderSet();
  StartLogin(container);
}

// An already open window is reused and prepared afresh, and its earlier beforeChange is replaced
// by this one.
void ShowChangeUser(TRegContainer &container, std::function<bool()> beforeChange) {
  EnsureForm(container).ShowChangeUser(std::move(beforeChange));
}

// Checks a password for the active trader's login. The request runs on the calling thread, which
// waits until it ends, unlike the window's sign-in. On every false return message holds a text for
// the user; on success it is left untouched.
bool CheckAccountPassword(TRegContainer &container, const QString &password, bool remember,
                          QString &message) {
  const TTrader *trader = container.ActiveTrader();
  if (!trader) {
    message = QStringLiteral("Не задан пользователь");
    return false;
  }
  const QString templ = GetLoginUrlTemplate();
  // Checked before anything is sent, because this request goes straight to the address with the
  // password in the URL.
  if (!DirectLoginUrlAllowed(templ)) {
    message = kInsecureLogin;
    return false;
  }
  WriteLog(QStringLiteral("Check password ") +
           ExpandLoginUrl(templ, trader->Login, password, true));
  TWinHTTP http;
  ApplyProxy(http);
  QString text;
  if (!http.GetToString(ExpandLoginUrl(templ, trader->Login, password, false), text)) {
    message = QStringLiteral("При попытке проверить пароль возникла ошибка. ") + http.LastError();
    return false;
  }
  const TLoginAnswer answer = ParseLoginAnswer(text);
  if (answer.Status != QLatin1String("OK")) {
    message = QStringLiteral("Неверно задан пользователь или его пароль");
    return false;
  }
  // What is stored is the password the server returned in its answer, not the one the user typed.
  SaveLogin(trader->Login, answer.ServerPassword, answer.UserId, remember);
  return true;
}

// ---- the window

TFormLogin::TFormLogin(QWidget *owner, TRegContainer &container)
    : QDialog(owner), container_(container), client_(AcquireOnlineClient()) {
  // Paired with ReleaseLog in the destructor, as AcquireOnlineClient in the initializer list is
  // with ReleaseOnlineClient.
  AcquireLog();
  setObjectName(QStringLiteral("FormLogin"));
  setWindowTitle(QStringLiteral("Сменить пользователя"));
  setSizeGripEnabled(false);
  const auto named = [](QWidget *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  pMainPanel = new QFrame(this);
  named(pMainPanel, "pMainPanel");
  Image1 = new QLabel(pMainPanel);
  named(Image1, "Image1");
  LReg = new QLabel(QStringLiteral("Новая Регистрация"), pMainPanel);
  named(LReg, "LReg");
  StyleAsLink(*LReg, true);
  ShowLinkCursor(*LReg);
  pTopLeft = new QFrame(pMainPanel);
  named(pTopLeft, "pTopLeft");
  LUser = new QLabel(QStringLiteral("Пользователь"), pTopLeft);
  named(LUser, "LUser");
  cbLogin = new QComboBox(pTopLeft);
  named(cbLogin, "cbLogin");
  cbLogin->setEditable(true);
  cbLogin->setMaxVisibleItems(10);
  LPasswd = new QLabel(QStringLiteral("Пароль"), pTopLeft);
  named(LPasswd, "LPasswd");
  ePasswd = new QLineEdit(pTopLeft);
  named(ePasswd, "ePasswd");
  ePasswd->setEchoMode(QLineEdit::Password);
  chSavePwd = new QCheckBox(QStringLiteral("Сохранять пароль"), pTopLeft);
  named(chSavePwd, "chSavePwd");
  lPwdRestroe = new QLabel(QStringLiteral("Забыли пароль?"), pTopLeft);
  named(lPwdRestroe, "lPwdRestroe");
  StyleAsLink(*lPwdRestroe, false);
  ShowLinkCursor(*lPwdRestroe);
  BOk = new QPushButton(QStringLiteral("OK"), pMainPanel);
  named(BOk, "BOk");
  BOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Отмена"), pMainPanel);
  named(bCancel, "bCancel");
  sbProxySettings = new QToolButton(pMainPanel);
  named(sbProxySettings, "sbProxySettings");
  sbProxySettings->setAutoRaise(true);
  sbProxySettings->setToolTip(QStringLiteral("Настроить прокси"));
  sbProxySettings->setText(QStringLiteral("…"));
  // Without the settings dialog the button has nothing to open.
  {
    const TLoginHost *host = LoginHostUp.Get();
    sbProxySettings->setEnabled(host != nullptr && host->HasProxySettings());
  }

  auto *fields = new QGridLayout(pTopLeft);
  fields->addWidget(LUser, 0, 0);
  fields->addWidget(cbLogin, 0, 1);
  fields->addWidget(LPasswd, 1, 0);
  fields->addWidget(ePasswd, 1, 1);
  fields->addWidget(chSavePwd, 2, 0, 1, 2);
  fields->addWidget(lPwdRestroe, 3, 0, 1, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(sbProxySettings);
  buttons->addStretch();
  buttons->addWidget(BOk);
  buttons->addWidget(bCancel);
  auto *panel = new QVBoxLayout(pMainPanel);
  panel->addWidget(Image1);
  panel->addWidget(LReg);
  panel->addWidget(pTopLeft);
  panel->addLayout(buttons);
  auto *top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(pMainPanel);
  if (GetRegistrationUrl().isEmpty()) LReg->hide();
  if (const TLoginHost *host = LoginHostUp.Get()) {
    const QPixmap icon = host->Image(QStringLiteral("REG_ACT"));
    if (!icon.isNull()) setWindowIcon(QIcon(icon));
    const QPixmap settings = host->Image(QStringLiteral("BTN_SETTINGS"));
    if (!settings.isNull()) sbProxySettings->setIcon(QIcon(settings));
    Image1->setPixmap(host->Image(QStringLiteral("JPG_LOGO")));
  }

  // A QLabel has no click signal, so the two links get their clicks through eventFilter.
  LReg->installEventFilter(this);
  lPwdRestroe->installEventFilter(this);
  connect(BOk, &QPushButton::clicked, this, [this] { OnEvent(BOk); });
  connect(bCancel, &QPushButton::clicked, this, [this] { OnEvent(bCancel); });
  connect(sbProxySettings, &QToolButton::clicked, this, [this] { OnEvent(sbProxySettings); });
  // Each edit of the login clears the password field through OnEvent, since a password belongs to
  // one login. Code that fills the box itself has to block this signal, as Prepare does.
  connect(cbLogin, &QComboBox::editTextChanged, this, [this] { OnEvent(cbLogin); });
  waitTimer_.setSingleShot(false);
  connect(&waitTimer_, &QTimer::timeout, this, [this] { WaitTick(); });
}

// The override cursor belongs to the whole application and would outlive the window, so it is
// given back here if still set. The thread is aborted and waited for before the client and the log
// are released.
TFormLogin::~TFormLogin() {
  waitTimer_.stop();
  if (cursorSet_) QApplication::restoreOverrideCursor();
  thread_.reset();
  ReleaseOnlineClient();
  ReleaseLog();
}

bool TFormLogin::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == LReg || watched == lPwdRestroe)) {
    OnEvent(watched);
    return true;
  }
  // setEnabled on a link arrives here as EnabledChange, so the cursor follows the state without
  // each caller having to think of it. The event is passed on, whereas a click is consumed.
  if (event->type() == QEvent::EnabledChange && (watched == LReg || watched == lPwdRestroe))
    ShowLinkCursor(*static_cast<QLabel *>(watched));
  return QDialog::eventFilter(watched, event);
}

void TFormLogin::OnEvent(QObject *sender) {
  // The one boundary of the window's own events: nothing escapes into Qt.
  try {
    if (sender == BOk) {
      SignIn();
    } else if (sender == bCancel) {
      close();
    } else if (sender == cbLogin) {
      ePasswd->clear();
    } else if (sender == LReg) {
      OpenLoginLink(GetRegistrationUrl());
    } else if (sender == lPwdRestroe) {
      OpenLoginLink(GetPasswordRestoreUrl());
    } else if (sender == sbProxySettings) {
      if (TLoginHost *host = LoginHostUp.Get()) host->ShowProxySettings();
    }
  } catch (const std::exception &e) {
    LogException(QStringLiteral("TFormLogin.OnEvent"), e, sender);
    ShowLoginMessage(ExceptionMessage(e));
  }
}

// busy_ marks a sign-in in progress and is more than a display state: JobDone, the thread's
// completion and LoginReply drop their result when it is false. Cancel is left enabled, so the
// user can close the window during a request.
void TFormLogin::SetBusy(bool on) {
  busy_ = on;
  cbLogin->setEnabled(!on);
  ePasswd->setEnabled(!on);
  BOk->setEnabled(!on);
}

// Common start of both modes. It may run on a window that is already open, even during a sign-in;
// the password field is then disabled and is not cleared.
void TFormLogin::Prepare(const QString &caption, const QString &ok, const QString &cancel) {
  setWindowTitle(caption + QStringLiteral(" (") +
                 GetFileVersionText(QCoreApplication::applicationFilePath()) + u')');
  BOk->setText(ok);
  bCancel->setText(cancel);
  QString login;
  {
    const TIniFile ini(LoginIniFileName());
    // The last login is looked up in the program's own section first; the value under Main serves
    // as the default when that section has none.
    login =
        ini.ReadString(LoginSectionName(), QStringLiteral("ULast"),
                       ini.ReadString(QStringLiteral("Main"), QStringLiteral("ULast"), QString()));
  }
  // Without the blocker, filling the box would emit editTextChanged and clear the password field
  // even while a sign-in has it disabled.
  const QSignalBlocker block(cbLogin);
  cbLogin->clear();
  if (!login.isEmpty()) cbLogin->addItem(login);
  cbLogin->setCurrentText(login);
  if (ePasswd->isEnabled()) ePasswd->clear();
  // The server's settings may have brought the address since the window was made.
  lPwdRestroe->setEnabled(!GetPasswordRestoreUrl().isEmpty());
  show();
  raise();
  activateWindow();
  chSavePwd->setChecked(HasSavedPassword(login));
}

void TFormLogin::ShowLogin() {
  // Drops a condition left by an earlier ShowChangeUser on the same window, so that FinishSignIn
  // doesn't ask it.
  beforeChange_ = {};
  Prepare(QStringLiteral("Вход в Ворсилон"), QStringLiteral("Вход"), QStringLiteral("Выход"));
  if (!cbLogin->currentText().isEmpty()) {
    ePasswd->setFocus();
  } else {
    cbLogin->setFocus();
  }
}

void TFormLogin::ShowChangeUser(std::function<bool()> beforeChange) {
  beforeChange_ = std::move(beforeChange);
  Prepare(QStringLiteral("Сменить пользователя"), QStringLiteral("ОК"), QStringLiteral("Отмена"));
  cbLogin->setFocus();
}

// First tries the login as a job of the online client, and goes to the account server directly if
// the job isn't accepted. login_ and password_ are copied from the fields so that StartDirect and
// SignInOk work with the values of this attempt.
void TFormLogin::SignIn() {
  // busy_ is false while the old thread is aborted and waited for, so a completion arriving
  // meanwhile is ignored; only then does the new attempt begin.
  SetBusy(false);
  thread_.reset();
  SetBusy(true);
  login_ = cbLogin->currentText();
  password_ = ePasswd->text();
  const QString templ = GetLoginUrlTemplate();
  WriteLog(QStringLiteral("Login ") + ExpandLoginUrl(templ, login_, password_, true));
  // The job may finish after the window is gone, so its callback holds a QPointer and not this.
  QPointer<TFormLogin> self(this);
  auto job = std::make_unique<TWebUrlJob>(ExpandLoginUrl(templ, login_, password_, false),
                                          [self](TIdJob *done) {
                                            if (self)
                                              self->JobDone(static_cast<TWebUrlJob *>(done));
                                          });
  job->Description = QStringLiteral("login");
  if (!client_->AddJob(std::move(job))) StartDirect();
}

void TFormLogin::JobDone(TWebUrlJob *job) {
  if (!busy_) return;
  if (!job->Failed()) {
    answer_ = AnsiToWide1251(job->Result);
    failed_ = false;
    // The answer goes the same way as that of a direct request: it is stored, then handled by
    // LoginReply from the event loop.
    PostReply();
  } else if (job->ErrorKind() == esProxy || job->ErrorKind() == esUser) {
    StartDirect();
  } else {
    SetBusy(false);
    WriteLog(job->ErrorText());
    ShowLoginMessage(job->ErrorText());
  }
}

// Expands the URL again from the stored login and password, so the direct try repeats the attempt
// that the job couldn't carry out.
void TFormLogin::StartDirect() {
  const QString templ = GetLoginUrlTemplate();
  if (!DirectLoginUrlAllowed(templ)) {
    // ShowLoginMessage also ends the busy state, so the fields are usable again after this return.
    ShowLoginMessage(kInsecureLogin);
    return;
  }
  thread_ = std::make_unique<TWinHTTPThread>(ExpandLoginUrl(templ, login_, password_, false));
  ApplyProxy(thread_->Client());
  thread_->OnTerminate = [this](TWinHTTPThread *t) {
    // A completion counts only if the window still waits and the thread is the current one; a
    // result from a replaced thread is dropped.
    if (!busy_ || t != thread_.get()) return;
    answer_ = AnsiToWide1251(t->Stream().data());
    failed_ = t->Failed();
    errorText_ = t->Client().LastError();
    PostReply();
  };
  // Started last, after the proxy, the authorities and OnTerminate are in place, because the
  // worker thread uses them from then on.
  thread_->Resume();
}

void TFormLogin::PostReply() {
  // The answer is handled after the job's or thread's completion has returned.
  QMetaObject::invokeMethod(
      this, [this] { LoginReply(); }, Qt::QueuedConnection);
}

void TFormLogin::LoginReply() {
  // The window may have been closed between the posting and this call, and closeEvent clears
  // busy_.
  if (!busy_) return;
  try {
    if (failed_) {
      ShowLoginMessage(QStringLiteral("Ошибка соединения с сервером аутентификаци. ") + errorText_);
    } else {
      HandleAnswer();
    }
  } catch (const std::exception &e) {
    LogException(QStringLiteral("TFormLogin.UM_LOGINREPLY"), e, this);
    // The exception may come after SignInOk has started the pause, so the timer and the wait
    // cursor are undone before the message is shown.
    EndWait();
    ShowLoginMessage(ExceptionMessage(e));
  }
}

// Compares the status without regard to letter case. Each branch except OK ends the busy state,
// mostly through ShowLoginMessage; after OK it lasts until FinishSignIn.
void TFormLogin::HandleAnswer() {
  const TLoginAnswer a = ParseLoginAnswer(answer_);
  const QString status = a.Status.toUpper();
  if (status == QLatin1String("OK")) {
    SignInOk(a);
  } else if (status == QLatin1String("WAIT")) {
    ShowLoginMessage(
        QStringLiteral("Ваша регистрация ожидает подтверждения.\r\nПовторите попытку позже"));
  } else if (status == QLatin1String("WAITRESPONSE")) {
    ShowLoginMessage(QStringLiteral(
        "Ваша регистрация подтверждена. Серверу требуется некоторое время для актуализации "
        "информации.\r\nПовторите попытку через несколько минут"));
  } else if (status == QLatin1String("NOTMEMBER")) {
    if (!a.ErrorMsg.isEmpty()) {
      ShowLoginMessage(a.ErrorMsg);
    } else if (!a.Url.isEmpty()) {
      // No ShowLoginMessage is called on this branch, so the fields are released here, before the
      // question.
      SetBusy(false);
      const QString question =
          QStringLiteral("Ваша регистрация не завершена.\r\nПродолжить регистрацию?");
      const auto &confirm = LoginHooks().Confirm;
      const bool yes = confirm ? confirm(this, question)
                               : ExMessageDlg(this, question, mtConfirmation,
                                              MsgButtons(mbYes) | mbCancel) == mrYes;
      if (yes) {
        const bool hasScheme = a.Url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                               a.Url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
        OpenLoginLink(hasScheme ? a.Url : QStringLiteral("http://") + a.Url);
      }
    } else {
      ShowLoginMessage(QStringLiteral("Ваша регистрация не завершена"));
    }
  } else if (status == QLatin1String("ERROR") || status == QLatin1String("WRONG_PWD")) {
    ShowLoginMessage(QStringLiteral("Неверно указан пользователь или его пароль"));
  } else {
    ShowLoginMessage(QStringLiteral("Внутренняя ошибка сервера"));
  }
}

void TFormLogin::SignInOk(const TLoginAnswer &a) {
  // The trader is built from the server's id and password and the login of this attempt. It waits
  // in pending_ and reaches the container only in FinishSignIn.
  pending_ = std::make_unique<TTrader>(a.UserId, a.ServerPassword, login_);
  WriteLog(QStringLiteral("Trader created"));
  const bool remember = chSavePwd->isChecked();
  QString why;
  // Every failure is told: the user ticked the box each time.
  if (!SaveLogin(login_, a.ServerPassword, a.UserId, remember, &why)) {
    const QString text = kNotSaved.arg(why);
    const auto &show = LoginHooks().ShowMessage;
    if (show) {
      show(this, text);
    } else {
      ExMessageDlgBelow(this, text, mtWarning, MsgButtons(mbOK));
    }
  }
  pending_->Rights = a.Rights;
  WriteLog(QStringLiteral("Write to ini"));
  if (!a.HasWait) {
    FinishSignIn();
    return;
  }
  WriteLog(QStringLiteral("wait for server ") + QString::number(a.Wait));
  // Override cursors form a stack, so each set needs exactly one restore; cursorSet_ remembers
  // that one is owed.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursorSet_ = true;
  BOk->setEnabled(false);
  bCancel->setEnabled(false);
  waitLeft_ = a.Wait;
  // A pause on a timer keeps the window painted; the server gets its seconds all the same.
  waitTimer_.start(std::max(1, LoginHooks().WaitTickMs));
}

// Counts the pause down, one unit a tick. With a wait of 3 the ticks leave 2, 1 and 0, and the
// third one finishes the sign-in. A wait of 0 fails the first test and finishes on the first tick,
// just as a wait of 1 does.
void TFormLogin::WaitTick() {
  if (waitLeft_-- > 0) {
    WriteLog(QStringLiteral("waiting...."));
    if (waitLeft_ > 0) return;
  }
  EndWait();
  WriteLog(QStringLiteral("lets start"));
  FinishSignIn();
}

// May be called when no pause is running: the cursor is restored only if it was set. During a
// sign-in busy_ is still true, so OK stays disabled until SetBusy(false).
void TFormLogin::EndWait() {
  waitTimer_.stop();
  if (cursorSet_) QApplication::restoreOverrideCursor();
  cursorSet_ = false;
  bCancel->setEnabled(true);
  BOk->setEnabled(!busy_);
}

void TFormLogin::FinishSignIn() {
  // Another user takes over only once what the current one has open could be closed.
  if (beforeChange_ && !beforeChange_()) {
    WriteLog(QStringLiteral("Смена пользователя отменена"));
    // The window stays open after a refusal, with its fields enabled, and the active trader is
    // left as it was.
    pending_.reset();
    SetBusy(false);
    return;
  }
  hide();
  WriteLog(QStringLiteral("SetActiveTrader"));
  try {
    // Must come before close(): closeEvent quits the program when the container has no active
    // trader. A failure here is only logged, and the window closes all the same.
    container_.SetActiveTrader(std::move(pending_));
  } catch (const std::exception &e) {
    WriteLog(ExceptionMessage(e) + QStringLiteral(" RegContainer.SetActiveTrader error"));
  }
  SetBusy(false);
  close();
}

// Ends the attempt before showing the text, so replies that arrive while the message is open find
// busy_ false and are dropped.
void TFormLogin::ShowLoginMessage(const QString &text) {
  SetBusy(false);
  WriteLog(text);
  const auto &show = LoginHooks().ShowMessage;
  if (show) {
    show(this, text);
  } else {
    // Beside the fields rather than over them: the user corrects what he typed.
    ExMessageDlgBelow(this, text, mtWarning, MsgButtons(mbOK));
  }
}

void TFormLogin::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog's own reject would only hide the window; going through close() makes closeEvent run,
// with its cleanup and the decision to quit. closeEvent doesn't call the base class, which would
// call reject again.
void TFormLogin::reject() {
  close();
}

void TFormLogin::closeEvent(QCloseEvent *event) {
  // A close during the wait pause drops the pending sign-in with it.
  EndWait();
  pending_.reset();
  SetBusy(false);
  thread_.reset();
  event->accept();
  // WA_DeleteOnClose deletes the window later, from the event loop. Clearing the pointer now makes
  // a StartLogin in between create a new window instead of raising the one that is going away.
  gForm = nullptr;
  // Closing without an active trader, as when the first login is cancelled, ends the program. When
  // a change of user is cancelled the current trader is still active and the program goes on.
  if (TLoginHost *host = LoginHostUp.Get(); host && !container_.ActiveTrader()) host->QuitProgram();
}
