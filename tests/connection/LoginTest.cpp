// The sign-in against a loopback account server, through the message server's web-URL
// job and directly over HTTPS, with the login window on the offscreen platform and the
// saved login in a real settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitSavedLogin.h"
#include "connection/UnitSecretStore.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/widgets/UnitLogin.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitShellAPI.h"
#include "tests/connection/ServerSetFixture.h"
#include "tests/peers/AccountServerPeer.h"

namespace {

// The message-server password of the demo user. The fixture gives the same bytes to the client and
// to the peer, so this login succeeds whatever is typed into the window.
const QByteArray kDemoPassword = "demo";
// Cyrillic with a space in both login and password, so a wrong text encoding or a missing URL
// escape changes the bytes that reach the account server.
const QString kLogin = QStringLiteral("Иван Петров");
const QString kPassword = QStringLiteral("пароль 1");
// The server password that the account server hands back after a login. Its hex form is 1020307F,
// the text the first test looks for in the settings file.
const QByteArray kSpwd("\x10\x20\x30\x7f", 4);

// Stands in for the desktop's link opener and reports success, so the code under test takes the
// link as opened. It keeps a reference to the fixture's list, which is why the fixture's
// destructor removes the opener before the list dies.
class RecordingOpener : public TShellOpener {
 public:
  explicit RecordingOpener(QStringList &opened) : opened_(opened) {}
  bool OpenUrl(const QUrl &url, QString &) override {
    opened_ << url.toString();
    return true;
  }
  bool ShowItem(const QString &, const QString &, QString &) override { return false; }

 private:
  QStringList &opened_;
};

// The message server's side of the web-URL job: each cmdHTTP is answered with what the
// account server gives for its URL.
std::function<void(PeerSecureSession &)> ServeWebUrls(TestAccountServer &account) {
  // The account server is captured by reference and must outlive the peer running this script. The
  // tests declare the account first and the server after it, so destruction runs in the right
  // order.
  return [&account](PeerSecureSession &s) {
    for (;;) {
      // The session goes on until something other than cmdHTTP arrives or the read brings nothing.
      // One request is the command, a four-byte length and then that many bytes of URL.
      if (s.Read(1, 10000) != PeerUnits::Cmd(cmdHTTP)) return;
      const QByteArray length = s.Read(4);
      // A short read means the session broke off inside a request. Leaving here keeps PeerInt32At
      // from reading past the bytes that arrived.
      if (length.size() != 4) return;
      const QByteArray url = s.Read(PeerInt32At(length, 0));
      s.Send(PeerUnits::Http(account.AnswerFor(url)));
    }
  };
}

// The program's side of the login window: quits counted, pictures handed out as asked.
struct FakeLoginHost : TLoginHost {
  void QuitProgram() override { ++quits; }
  // Follows the callback, so a test switches the proxy button on just by assigning OnProxySettings
  // before the window is built.
  bool HasProxySettings() const override { return bool(OnProxySettings); }
  void ShowProxySettings() override {
    if (OnProxySettings) OnProxySettings();
  }
  std::function<void()> OnProxySettings;
  QString RealtyUrl(const QString &) const override { return {}; }
  QPixmap Image(const QString &name) const override { return Picture ? Picture(name) : QPixmap(); }
  QWidget *Owner() const override { return nullptr; }
  int quits = 0;
  std::function<QPixmap(const QString &)> Picture;
};

// Acts on the next message box as soon as it shows (within 20 s), as a user would; armed
// before the call that opens it.
void WhenBox(std::function<void(QMessageBox *)> act) {
  // A modal box runs its own event loop inside the call that opened it, so the test cannot go on
  // to press its button. A timer still fires in that nested loop and can act on the box from
  // there.
  auto *timer = new QTimer(qApp);
  auto *clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act = std::move(act)] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Looks again at each 10 ms tick while no box is up. After 20 s it gives up without calling
    // act, so the variables act would have filled keep their initial values and the test's
    // expectations fail.
    if (box == nullptr && clock->elapsed() < 20000) return;
    // Stopped before act runs, since act may let events through and a second tick must not handle
    // the box again.
    timer->stop();
    // Deferred because this lambda, with the act it still has to call, belongs to the timer's
    // connection. The clock has no parent and is not used again, so it can go at once.
    timer->deleteLater();
    delete clock;
    if (box != nullptr) act(box);
  });
  timer->start(10);
}

}  // namespace

// Gives every test its own settings file, log, key pins, secret store and message recorders. These
// are reached through process-wide setters, so the constructor installs them and the destructor
// puts them back; a test then adds an account server and, if it wants the web-URL route, a message
// server.
class LoginWindow : public ::testing::Test {
 protected:
  LoginWindow() {
    SetLoginIniFileName(IniPath());
    auto fake = std::make_unique<TMemorySecretStore>();
    // The pointer is taken before ownership moves to SetSecretStore, so tests can look into the
    // store. It must not be used once the destructor has replaced the store.
    store = fake.get();
    SetSecretStore(std::move(fake));
    SetShellOpener(std::make_unique<RecordingOpener>(opened));
    TLoginHooks &h = LoginHooks();
    // Starts from default hooks, then turns the modal dialogs into list entries. A real message
    // box would block PumpUntil until somebody closed it.
    h = TLoginHooks{};
    h.ShowMessage = [this](QWidget *, const QString &text) { messages << text; };
    h.Confirm = [this](QWidget *, const QString &text) {
      questions << text;
      // Answers yes to any question, so whether a link was opened afterwards depends on the code
      // under test and not on the user.
      return true;
    };
    // Shortens the wait the account server may ask for: the 15 ticks in the status test take about
    // 300 ms.
    h.WaitTickMs = 20;
    AcquireLog()->Open(dir.filePath(QStringLiteral("Ovant-Center.log")), -1, QString());
    client = AcquireOnlineClient();
    client->KeyPins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("pins.ini")));
    client->SetUser(kDemoUserId, QString::fromLatin1(kDemoPassword));
  }
  ~LoginWindow() override {
    // The form may already be gone, and deleting null does nothing. It goes first, while the
    // client, the log, the hooks and the host it may use are still in place.
    delete GetLoginForm();
    // Closed windows wait for the event loop to free them (and release the client).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ReleaseOnlineClient();
    ReleaseLog();
    SetLoginIniFileName(QString());
    SetSecretStore(nullptr);
    SetShellOpener(nullptr);
    // The hooks capture this fixture, so they must be cleared before it is destroyed.
    LoginHooks() = TLoginHooks{};
  }

  QString IniPath() const { return dir.filePath(QStringLiteral("ovant-center.ini")); }
  // Writes to the settings file and not to the open window. Tests change the address between two
  // submits of the same window, and the second submit uses the new one.
  void SetAuthUrl(const QString &templ) {
    TIniFile(IniPath()).WriteString(QStringLiteral("Connecting"), QStringLiteral("AuthUrl"), templ);
  }
  // A file that cannot be opened reads as empty text, so a check that something is absent also
  // passes when the file does not exist.
  QString ReadFile(const QString &path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(f.readAll());
  }
  // Adds a loopback server to the shared client. A test that never calls this leaves the client
  // with nowhere to connect, which is how the fallback to direct HTTPS is reached.
  void AimAt(std::uint16_t port) {
    TIdBaseClient *c = client->AddClient();
    c->SetHost(QStringLiteral("127.0.0.1"));
    c->SetPort(port);
    c->SetProxy(TProxyInfo{});
    c->SetReadTimeout(3000);
  }
  // A message server that lets the demo user in and fetches for the web-URL job.
  std::unique_ptr<ServerPeer> ServeThrough(TestAccountServer &account) {
    // A plain http template is enough here because the message server fetches the page. The direct
    // route refuses such an address, as the next test shows.
    SetAuthUrl(account.Template(account.HttpBase()));
    auto server = std::make_unique<ServerPeer>(0, ServeWebUrls(account));
    server->login.AddUser(kDemoUserId, kDemoPassword);
    AimAt(server->peer.Port());
    // The caller must hold the returned pointer for as long as logins are expected, because the
    // peer goes down with it.
    return server;
  }
  // The login finishes through the event loop, so the test must run that loop instead of sleeping.
  // The condition is checked before each slice of up to 10 ms and once more at the end, so a
  // result that arrives in the last slice still counts.
  bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
  }
  // Types into the open window and presses OK.
  void Submit(const QString &login, const QString &password, bool remember) {
    // A failed assertion leaves Submit and not the calling test. Submit also returns right after
    // the click, before any answer, so callers wait with PumpUntil.
    TFormLogin *form = GetLoginForm();
    ASSERT_NE(form, nullptr);
    form->cbLogin->setCurrentText(login);
    form->ePasswd->setText(password);
    form->chSavePwd->setChecked(remember);
    QTest::mouseClick(form->BOk, Qt::LeftButton);
  }
  void AddIvan(TestAccountServer &account) {
    // Keyed by the Windows-1251 bytes of the login, since that is how the login arrives in the
    // URL. The entry holds the password, the user id, the server password, the rights text and the
    // status.
    account.AddAccount(WideToAnsi1251(kLogin),
                       {WideToAnsi1251(kPassword), 501, kSpwd, "trade[3]view", "OK", {}});
  }

  // Declared first and so destroyed last, after the members that follow it. The log and the client
  // are released earlier still, in the destructor body.
  QTemporaryDir dir;
  TMemorySecretStore *store = nullptr;
  TOnlineClient *client = nullptr;
  QStringList messages, questions, opened;
  // Must stand before hostInstalled, which is built from it and has to be destroyed first. Both
  // outlive the destructor body, so a window deleted there can still call its host.
  FakeLoginHost host;
  TWayUpInstall<TLoginHost> hostInstalled{LoginHostUp, host};
  int &quits = host.quits;
};

// The whole path with the password remembered: the window, the job on the message server, the
// account server's answer, then the trader. A second start with a fresh container must reach the
// same trader from what was saved.
TEST_F(LoginWindow, SignsInThroughTheWebUrlJobAndNextTimeSilently) {
  TestAccountServer account;
  AddIvan(account);
  const auto server = ServeThrough(account);

  TRegContainer reg;
  StartLogin(reg);
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Вход в Ворсилон (")))
      << form->windowTitle().toStdString();
  EXPECT_EQ(form->BOk->text(), "Вход");
  EXPECT_EQ(form->bCancel->text(), "Выход");
  Submit(kLogin, kPassword, true);
  // Checked straight after the click, before any event is handled: the fields and the OK button
  // must be locked at once, or a second click could start another login.
  EXPECT_TRUE(form->Busy());
  EXPECT_FALSE(form->cbLogin->isEnabled());
  EXPECT_FALSE(form->ePasswd->isEnabled());
  EXPECT_FALSE(form->BOk->isEnabled());

  // Waits for both the trader and the window's end, as the two need not happen in the same event.
  ASSERT_TRUE(PumpUntil([&] { return reg.ActiveTrader() && !GetLoginForm(); }))
      << messages.join(u'|').toStdString();
  EXPECT_EQ(reg.GetUserId(), 501);
  EXPECT_EQ(reg.ActiveTrader()->Login, kLogin);
  EXPECT_EQ(reg.ActiveTrader()->ServerPassword, kSpwd);
  // The right comes from the account's rights text "trade[3]view", so this also shows that the
  // text is split correctly.
  EXPECT_TRUE(reg.HasRight(QStringLiteral("view")));
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

  const auto seen = account.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // Windows-1251 with form escapes: C8 E2 E0 ED is the first name, the plus is the space and CF E5
  // F2 F0 EE E2 the surname. In UTF-8 the first letter alone would be D0 98. The final & shows
  // that the value ends there.
  EXPECT_TRUE(seen[0].Target.contains("handle=%C8%E2%E0%ED+%CF%E5%F2%F0%EE%E2&"))
      << seen[0].Target.toStdString();
  EXPECT_EQ(seen[0].Query.at("handle"), WideToAnsi1251(kLogin));
  // The remembered password is in the store; the settings file only marks it.
  EXPECT_EQ(store->Secrets[SavedPasswordKey(kLogin)], kSpwd);
  const QString ini = ReadFile(IniPath());
  EXPECT_TRUE(ini.contains(QStringLiteral("SLast=") + kSavedLoginMarker)) << ini.toStdString();
  // The server password in hex must not be in the file, which holds just the marker that sends the
  // next start to the store.
  EXPECT_FALSE(ini.contains(QStringLiteral("1020307F")));
  const QString log = ReadFile(dir.filePath(QStringLiteral("Ovant-Center.log")));
  EXPECT_TRUE(log.contains(QStringLiteral("pwdhex=*****"))) << log.toStdString();
  // The typed password travels in the URL as hex, so the log is searched for that form. The line
  // above shows that the request was logged, with stars in its place.
  EXPECT_FALSE(log.contains(QString::fromLatin1(WideToAnsi1251(kPassword).toHex().toUpper())));

  TRegContainer next;
  StartLogin(next);  // no request, no window
  EXPECT_EQ(GetLoginForm(), nullptr);
  ASSERT_NE(next.ActiveTrader(), nullptr);
  EXPECT_EQ(next.GetUserId(), 501);
  EXPECT_EQ(next.ActiveTrader()->ServerPassword, kSpwd);
  // Still the one request from the first sign-in, so the second start used saved data alone.
  EXPECT_EQ(account.Requests().size(), 1u);
}

// The same window is submitted twice without a message server. With an http address the fallback
// must stop before sending anything; with an https address to the same account server it must sign
// in.
TEST_F(LoginWindow, AFailedJobFallsBackToHttpsOnlyAndUntickedKeepsTheLoginAlone) {
  // No server configured: the job fails with a user error (kind 3).
  TestAccountServer account;
  AddIvan(account);
  SetAuthUrl(account.Template(account.HttpBase()));
  TRegContainer reg;
  StartLogin(reg);
  Submit(kLogin, kPassword, false);
  ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
  EXPECT_TRUE(messages[0].contains(QStringLiteral("https://"))) << messages[0].toStdString();
  EXPECT_TRUE(account.Requests().empty());  // the password never went out over http
  // The failure must leave the window usable, since the second submit goes through it.
  EXPECT_TRUE(GetLoginForm()->BOk->isEnabled());

  // Puts TLS in front of the account server's plain port, so both addresses reach the same
  // accounts and the same request list.
  TestTlsFront tls(QUrl(account.HttpBase()).port());
  ASSERT_TRUE(tls.Running()) << tls.Error().toStdString();
  SetAuthUrl(account.Template(tls.Base()));
  // Names the test authority through the hook. The next test does it through the settings file
  // instead.
  LoginHooks().CaFile = tls.CaFile();
  Submit(kLogin, kPassword, false);
  ASSERT_TRUE(PumpUntil([&] { return reg.ActiveTrader() && !GetLoginForm(); }))
      << messages.join(u'|').toStdString();
  EXPECT_EQ(reg.GetUserId(), 501);
  ASSERT_EQ(account.Requests().size(), 1u);
  EXPECT_EQ(account.Requests()[0].Query.at("handle"), WideToAnsi1251(kLogin));

  const TIniFile ini(IniPath());
  // With the box unticked the login name stays for the next start, while the password marker, the
  // saved id and the stored secret must all be absent.
  EXPECT_EQ(ini.ReadString(LoginSectionName(), QStringLiteral("ULast"), QString()), kLogin);
  EXPECT_FALSE(ini.ValueExists(LoginSectionName(), QStringLiteral("SLast")));
  EXPECT_FALSE(ini.ValueExists(LoginSectionName(), QStringLiteral("ULastID")));
  EXPECT_TRUE(store->Secrets.empty());

  TRegContainer next;
  StartLogin(next);  // nothing remembered: the window, with the login and no password
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->cbLogin->currentText(), kLogin);
  EXPECT_TRUE(form->ePasswd->text().isEmpty());
  EXPECT_FALSE(form->chSavePwd->isChecked());
  QTest::mouseClick(form->bCancel, Qt::LeftButton);  // nobody signed in: the program ends
  EXPECT_TRUE(PumpUntil([&] { return !GetLoginForm(); }));
  // No trader was ever set in this container, so cancelling ends the program. With a trader
  // present the same action leaves quits at 0, as the change-user test checks.
  EXPECT_EQ(quits, 1);
}

TEST_F(LoginWindow, AnAccountServerOfItsOwnAuthorityIsTrustedOnlyThroughTheNamedCaFile) {
  TestAccountServer account;
  AddIvan(account);
  TestTlsFront tls(QUrl(account.HttpBase()).port());
  ASSERT_TRUE(tls.Running()) << tls.Error().toStdString();
  SetAuthUrl(account.Template(tls.Base()));
  TRegContainer reg;
  StartLogin(reg);
  Submit(kLogin, kPassword, false);  // the system's authorities do not know it
  ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
  EXPECT_EQ(reg.ActiveTrader(), nullptr);
  // The connection is refused during the TLS handshake, so the account server never sees the login
  // or the password.
  EXPECT_TRUE(account.Requests().empty());

  // Written while the window is open: the next submit must pick it up without a restart.
  TIniFile(IniPath()).WriteString(QStringLiteral("Connecting"), QStringLiteral("CaFile"),
                                  tls.CaFile());
  Submit(kLogin, kPassword, false);
  ASSERT_TRUE(PumpUntil([&] { return reg.ActiveTrader() && !GetLoginForm(); }))
      << messages.join(u'|').toStdString();
  EXPECT_EQ(reg.GetUserId(), 501);
  EXPECT_EQ(account.Requests().size(), 1u);
}

// Runs one window through a row of fixed answers: plain refusals first, then unfinished
// registrations, then an accepted login with a wait. The accepted one must come last because it
// closes the window.
TEST_F(LoginWindow, EveryAnswerStatusShowsItsText) {
  TestAccountServer account;
  const auto server = ServeThrough(account);
  TRegContainer reg;
  StartLogin(reg);
  const QByteArray blocked = QStringLiteral("Учётная запись заблокирована").toUtf8();
  // Statuses come in either case, such as WAIT and waitresponse. An error text in the answer
  // replaces the built-in one and suppresses the link beside it, and a status outside the known
  // ones, here MAINTENANCE, counts as a server error.
  const struct {
    QByteArray answer;
    QString shown;
  } cases[] = {
      {"<status>WAIT</status>",
       QStringLiteral("Ваша регистрация ожидает подтверждения.\r\nПовторите попытку позже")},
      {"<status>waitresponse</status>",
       QStringLiteral("Ваша регистрация подтверждена. Серверу требуется некоторое время для "
                      "актуализации информации.\r\nПовторите попытку через несколько минут")},
      {"<status>NOTMEMBER</status><errormsg>" + blocked + "</errormsg><url>x.ru</url>",
       QStringLiteral("Учётная запись заблокирована")},
      {"<status>NOTMEMBER</status>", QStringLiteral("Ваша регистрация не завершена")},
      {"<status>ERROR</status>", QStringLiteral("Неверно указан пользователь или его пароль")},
      {"<status>WRONG_PWD</status>", QStringLiteral("Неверно указан пользователь или его пароль")},
      {"<status>MAINTENANCE</status>", QStringLiteral("Внутренняя ошибка сервера")},
  };
  for (const auto &c : cases) {
    account.SetFixedAnswer(c.answer);
    // Counting from the present size makes the wait end on this answer's message, although two
    // answers in the table give the same text.
    const qsizetype before = messages.size();
    Submit(kLogin, kPassword, false);
    ASSERT_TRUE(PumpUntil([&] { return messages.size() == before + 1; })) << c.answer.toStdString();
    EXPECT_EQ(messages.last(), c.shown) << c.answer.toStdString();
    EXPECT_FALSE(GetLoginForm()->Busy());
    EXPECT_TRUE(GetLoginForm()->BOk->isEnabled());
  }
  EXPECT_TRUE(questions.isEmpty());  // a message wins over the registration page

  // An unfinished registration: asked, then opened only as a web link.
  for (const QByteArray &url :
       {QByteArray("reg.example.org/continue"), QByteArray("javascript:alert(1)")}) {
    account.SetFixedAnswer("<status>NOTMEMBER</status><url>" + url + "</url>");
    const qsizetype before = questions.size();
    Submit(kLogin, kPassword, false);
    ASSERT_TRUE(PumpUntil([&] { return questions.size() == before + 1; }));
    EXPECT_EQ(questions.last(), "Ваша регистрация не завершена.\r\nПродолжить регистрацию?");
  }
  // Two questions were answered yes and one link was opened, so the second address was dropped
  // after the question.
  EXPECT_EQ(opened, QStringList{"http://reg.example.org/continue"});

  // Lower-case OK is accepted here; a wait that is no number is 15 ticks on a timer.
  account.SetFixedAnswer("<status>ok</status><ovantid>777</ovantid><wait>soon</wait>");
  Submit(kLogin, kPassword, false);
  // The override cursor marks the wait. During it the login cannot be cancelled and the trader is
  // not set yet; both change once the ticks are over.
  ASSERT_TRUE(PumpUntil([&] { return QApplication::overrideCursor() != nullptr; }));
  EXPECT_FALSE(GetLoginForm()->bCancel->isEnabled());
  EXPECT_EQ(reg.ActiveTrader(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return reg.ActiveTrader() && !GetLoginForm(); }));
  EXPECT_EQ(reg.GetUserId(), 777);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const QString log = ReadFile(dir.filePath(QStringLiteral("Ovant-Center.log")));
  // One log line per tick: "soon" is not a number, so the count falls back to 15.
  EXPECT_EQ(log.count(QStringLiteral("waiting....")), 15);
  EXPECT_TRUE(log.contains(QStringLiteral("lets start")));
}

TEST_F(LoginWindow, ChangeUserCaptionAndClosingWithATraderKeepsTheProgram) {
  QStringList asked;
  // Records the names in the order the window asks for them and returns a real pixmap, so the icon
  // check below can tell a used picture from a missing one.
  host.Picture = [&](const QString &name) {
    asked << name;
    QPixmap p(16, 16);
    p.fill(Qt::red);
    return p;
  };
  TRegContainer reg;
  reg.SetActiveTrader(std::make_unique<TTrader>(501, kSpwd, kLogin));
  ShowChangeUser(reg);
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(asked, (QStringList{"REG_ACT", "BTN_SETTINGS", "JPG_LOGO"}));
  EXPECT_FALSE(form->sbProxySettings->icon().isNull());
  EXPECT_EQ(form->sbProxySettings->toolTip(), "Настроить прокси");
  EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Сменить пользователя (")));
  EXPECT_EQ(form->BOk->text(), "ОК");
  EXPECT_EQ(form->bCancel->text(), "Отмена");
  // Escape must act like the cancel button. A trader is signed in, so the window just closes and
  // the program goes on.
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !GetLoginForm(); }));
  EXPECT_EQ(quits, 0);
}

// Another user signs in from the change-user window: what the current user has open is
// closed only once the new one is through, and cancelling closes nothing.
TEST_F(LoginWindow, ChangeUserClosesTheWindowsOnlyWhenAnotherUserSignsIn) {
  TestAccountServer account;
  AddIvan(account);
  const auto server = ServeThrough(account);
  TRegContainer reg;
  reg.SetActiveTrader(std::make_unique<TTrader>(77, kSpwd, QStringLiteral("прежний")));
  int asked = 0;
  bool allow = false;
  // Plays the program's attempt to close the current user's windows: it counts the calls and
  // returns false while a window refuses to close.
  const auto closeAll = [&] {
    ++asked;
    return allow;
  };
  ShowChangeUser(reg, closeAll);
  ASSERT_NE(GetLoginForm(), nullptr);
  QTest::mouseClick(GetLoginForm()->bCancel, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !GetLoginForm(); }));
  EXPECT_EQ(asked, 0) << "cancelled: nothing closed";

  ShowChangeUser(reg, closeAll);
  Submit(kLogin, kPassword, false);
  // The new user has already passed the account server here, and the refusal to close comes after
  // that. The sign-in is then dropped and the window stays open for another try.
  ASSERT_TRUE(PumpUntil([&] { return asked == 1; })) << messages.join(u'|').toStdString();
  EXPECT_EQ(reg.GetUserId(), 77) << "a window that would not close keeps the current user";
  ASSERT_NE(GetLoginForm(), nullptr);
  EXPECT_TRUE(GetLoginForm()->isVisible());
  EXPECT_FALSE(GetLoginForm()->Busy());

  allow = true;
  Submit(kLogin, kPassword, false);
  // Waits for the new id and not just for a trader, because user 77 is there from the start and
  // would end the wait at once.
  ASSERT_TRUE(PumpUntil([&] { return reg.GetUserId() == 501 && !GetLoginForm(); }))
      << messages.join(u'|').toStdString();
  EXPECT_EQ(asked, 2);
}

// The controls that would do nothing: the proxy button without a settings dialog, the
// password link without an address; a link the desktop cannot open is shown to copy.
TEST_F(LoginWindow, ControlsWithNothingToDoAreDisabledAndAnUnopenedLinkIsShownToCopy) {
  TRegContainer reg;
  StartLogin(reg);
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->sbProxySettings->isEnabled());
  EXPECT_FALSE(form->lPwdRestroe->isEnabled());
  // Removes the window directly, so the next StartLogin builds a new one that takes in the proxy
  // callback and the link address set below.
  delete form;

  int proxy = 0;
  host.OnProxySettings = [&] { ++proxy; };
  TIniFile(IniPath()).WriteString(QStringLiteral("Connecting"), QStringLiteral("pwdrestore_url"),
                                  QStringLiteral("https://account.example.org/restore"));
  StartLogin(reg);
  form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->sbProxySettings->isEnabled());
  QTest::mouseClick(form->sbProxySettings, Qt::LeftButton);
  EXPECT_EQ(proxy, 1);
  ASSERT_TRUE(form->lPwdRestroe->isEnabled());

  // No program opens links on this desktop.
  class NoBrowser : public TShellOpener {
   public:
    bool OpenUrl(const QUrl &, QString &error) override {
      error = QStringLiteral("нет браузера");
      return false;
    }
    bool ShowItem(const QString &, const QString &, QString &) override { return false; }
  };
  // Replaces the recording opener, which reports success, with one that fails and so forces the
  // other way of showing the link.
  SetShellOpener(std::make_unique<NoBrowser>());
  QString shown;
  // Armed before the click, because the click does not return until the box is closed. This box is
  // a real one although the ShowMessage hook is set.
  WhenBox([&](QMessageBox *box) {
    shown = box->text();
    box->accept();
  });
  QTest::mouseClick(form->lPwdRestroe, Qt::LeftButton);
  EXPECT_TRUE(shown.contains(QStringLiteral("https://account.example.org/restore")))
      << shown.toStdString();
}

// The two links are drawn as a style sheet of blue underlined text draws a label, the
// registration link bold, the password link also while it is disabled, and they follow
// the window's font as such a label does.
// A live link is blue with a hand cursor; a disabled one is grey with the arrow.
TEST_F(LoginWindow, TheLinksAreDrawnAsBlueUnderlinedText) {
  TRegContainer reg;
  StartLogin(reg);
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  // Compares pixels with a label drawn by the style sheet. The reference shares the link's parent,
  // text, geometry and enabled state, so the font and the greying are the same and a difference
  // can come just from how the link is drawn. It is destroyed on return and leaves nothing on the
  // window.
  const auto drawnAs = [](QLabel *link, const char *sheet) {
    QLabel reference(link->text(), link->parentWidget());
    reference.setStyleSheet(QString::fromLatin1(sheet));
    reference.setEnabled(link->isEnabled());
    reference.setGeometry(link->geometry());
    reference.show();
    return link->grab().toImage() == reference.grab().toImage();
  };
  EXPECT_TRUE(drawnAs(form->LReg, "color: blue; font-weight: bold; text-decoration: underline"));
  EXPECT_EQ(form->LReg->cursor().shape(), Qt::PointingHandCursor);
  ASSERT_FALSE(form->lPwdRestroe->isEnabled());
  EXPECT_TRUE(drawnAs(form->lPwdRestroe, "text-decoration: underline"));
  // Guards the check above: a disabled link that was still blue would match this sheet instead.
  EXPECT_FALSE(drawnAs(form->lPwdRestroe, "color: blue; text-decoration: underline"));
  EXPECT_EQ(form->lPwdRestroe->cursor().shape(), Qt::ArrowCursor);
  form->lPwdRestroe->setEnabled(true);
  EXPECT_TRUE(drawnAs(form->lPwdRestroe, "color: blue; text-decoration: underline"));
  EXPECT_EQ(form->lPwdRestroe->cursor().shape(), Qt::PointingHandCursor);
  // A larger font for the window reaches the links as it reaches a styled label.
  QFont larger = form->pMainPanel->font();
  // Set on the panel and not on the links, so the new size has to reach them by inheritance, as it
  // reaches the reference label.
  larger.setPointSize(larger.pointSize() + 6);
  form->pMainPanel->setFont(larger);
  // Lets the layout give the larger text its room. The reference copies the link's geometry on
  // each call, so it follows the new size.
  form->adjustSize();
  EXPECT_TRUE(drawnAs(form->LReg, "color: blue; font-weight: bold; text-decoration: underline"));
  EXPECT_TRUE(drawnAs(form->lPwdRestroe, "color: blue; text-decoration: underline"));
  // The reference tells a plain label from a link.
  EXPECT_FALSE(drawnAs(form->LUser, "color: blue; text-decoration: underline"));
  delete form;
}

// A wrong password: the box has its warning sign and stands clear of the fields.
TEST_F(LoginWindow, TheWrongPasswordBoxHasAnIconAndLeavesTheFieldsInSight) {
  TestAccountServer account;
  AddIvan(account);
  const auto server = ServeThrough(account);
  // Removes the recording hook, so the window opens its real message box, whose icon and place can
  // be measured.
  LoginHooks().ShowMessage = {};
  TRegContainer reg;
  StartLogin(reg);
  TFormLogin *form = GetLoginForm();
  ASSERT_NE(form, nullptr);
  form->move(100, 60);
  QRect box, fields;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  // Everything is measured while the box is still up. The fields are mapped to screen coordinates
  // because the box's frame geometry is given in those; otherwise the overlap test would compare
  // two different origins.
  WhenBox([&](QMessageBox *shown) {
    box = shown->frameGeometry();
    icon = shown->icon();
    text = shown->text();
    fields = QRect(form->pTopLeft->mapToGlobal(QPoint(0, 0)), form->pTopLeft->size());
    shown->accept();
  });
  Submit(kLogin, QStringLiteral("не тот"), false);
  ASSERT_TRUE(PumpUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(text, QStringLiteral("Неверно указан пользователь или его пароль"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_FALSE(box.intersects(fields)) << "box " << box.y() << "+" << box.height() << ", fields "
                                       << fields.y() << "+" << fields.height();
}

// Checks the password of the signed-in trader without the window. The call returns its result
// directly, so no event pumping is needed between the steps.
TEST_F(LoginWindow, CheckAccountPasswordGoesOverHttpsWithTheLoginEncoded) {
  TestAccountServer account;
  // Without escaping, the & and = in this login would end the handle early and add a second pwdhex
  // parameter with the value 00.
  const QString odd = QStringLiteral("a&pwdhex=00 б");
  account.AddAccount(WideToAnsi1251(odd), {"right", 42, kSpwd, {}, "OK", {}});
  TRegContainer reg;
  QString message;
  // Without a trader there is no login to check, so the call fails before it needs an address.
  EXPECT_FALSE(CheckAccountPassword(reg, QStringLiteral("right"), true, message));
  EXPECT_EQ(message, "Не задан пользователь");

  reg.SetActiveTrader(std::make_unique<TTrader>(42, QByteArray(), odd));
  SetAuthUrl(account.Template(account.HttpBase()));
  EXPECT_FALSE(CheckAccountPassword(reg, QStringLiteral("right"), true, message));
  EXPECT_TRUE(message.contains(QStringLiteral("https://")));
  // The http address is refused before anything is sent, as in the login window.
  EXPECT_TRUE(account.Requests().empty());

  TestTlsFront tls(QUrl(account.HttpBase()).port());
  ASSERT_TRUE(tls.Running()) << tls.Error().toStdString();
  SetAuthUrl(account.Template(tls.Base()));
  LoginHooks().CaFile = tls.CaFile();
  EXPECT_FALSE(CheckAccountPassword(reg, QStringLiteral("wrong"), true, message));
  EXPECT_EQ(message, "Неверно задан пользователь или его пароль");
  EXPECT_TRUE(CheckAccountPassword(reg, QStringLiteral("right"), true, message))
      << message.toStdString();
  // The typed login added no parameter of its own.
  const auto seen = account.Requests();
  // The wrong and the right password, both over https. The two earlier calls left no request.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Query.at("handle"), WideToAnsi1251(odd));
  // The password as upper-case hex: "right" becomes 7269676874.
  EXPECT_EQ(seen[1].Query.at("pwdhex"), QByteArray("right").toHex().toUpper());
  // A successful check also renews the saved server password under this login, here from the
  // account's answer.
  EXPECT_EQ(store->Secrets[SavedPasswordKey(odd)], kSpwd);

  account.SetFixedAnswer("<status>ok</status>");  // only the exact status counts here
  // The login window accepts this same lower-case status, so the two ways in must not be merged
  // without keeping the difference.
  EXPECT_FALSE(CheckAccountPassword(reg, QStringLiteral("right"), true, message));
  EXPECT_EQ(reg.ActiveTrader()->ServerPassword, QByteArray());  // the trader stays as it was
}

TEST_F(LoginWindow, WithoutASecretServiceThePasswordIsNotKeptAndTheWindowSaysWhyEachTime) {
  TestAccountServer account;
  AddIvan(account);
  const auto server = ServeThrough(account);
  // Makes the store behave like a desktop without a password service. Signing in must still work,
  // since just the saving depends on it.
  store->Available = false;
  for (int round = 0; round < 2; ++round) {
    // A fresh container per round acts as a new start of the program, while the settings file and
    // the store carry over.
    TRegContainer reg;
    StartLogin(reg);  // nothing kept from the first round: the window again
    ASSERT_NE(GetLoginForm(), nullptr) << round;
    Submit(kLogin, kPassword, true);
    ASSERT_TRUE(PumpUntil([&] { return reg.ActiveTrader() && !GetLoginForm(); })) << round;
  }
  // One message per round: the warning must not be silenced after it has been shown once.
  ASSERT_EQ(messages.size(), 2) << "every failure is told\n" << messages.join(u'|').toStdString();
  for (const QString &message : messages) {
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Пароль не сохранён: хранилище паролей рабочего стола недоступно")))
        << message.toStdString();
  }
  // The marker tells the next start to look in the store, so it must not be written when the store
  // took nothing.
  EXPECT_FALSE(ReadFile(IniPath()).contains(QStringLiteral("SLast")));
}
