// ovant-localservice: the local stand-in for the service, so the program can be tried
// (and its client stack tested) with no way to the real one. It serves the message
// server and the account server on 127.0.0.1 from a state folder that a second run
// continues, prints its addresses and logins, and runs until it is told to stop.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <memory>

#include <pthread.h>

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitSMControl.h"
#include "tests/peers/AccountServerPeer.h"
#include "tests/peers/UpdatePeer.h"
#include "tools/localservice/LocalDirectory.h"
#include "tools/localservice/LocalMessageServer.h"
#include "tools/localservice/LocalSettings.h"
#include "tools/localservice/LocalSipAccounts.h"
#include "tools/localservice/LocalStore.h"

namespace {

void Print(const QString &line) {
  std::fputs((line + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// A first contact list for every account: the answering contact and the colleagues of
// his organisation, so a first sign-in has someone to write to.
void SeedContactLists(const TLocalSettings &settings, TLocalStore &store) {
  for (const TLocalAccount &a : settings.Accounts()) {
    TStoredObject existing;
    if (a.Login.isEmpty() || store.Object(a.Id, kContactListObjectID, existing)) continue;
    std::int32_t org = 0;
    for (const TDemoPerson &p : DemoPeople())
      if (p.Id == a.Id) org = p.Org;
    constexpr std::int32_t kSeedDate = 1704067200;
    QString text = QStringLiteral("DATE=%1;RCV=%1;VER=2;\r\n[ID=1;]Вне Контактов\r\n"
                                  "[ID=2;]Коллеги\r\n%2=\r\n")
                       .arg(kSeedDate)
                       .arg(kEchoContactID);
    for (const TDemoPerson &p : DemoPeople())
      if (p.Org == org && p.Id != a.Id && p.Id != kEchoContactID)
        text += QStringLiteral("%1=\r\n").arg(p.Id);
    store.SaveObject(a.Id, kContactListObjectID, TStoredObject{kSeedDate, WideToAnsi1251(text)});
  }
}

// The message server's port and key pair of the last run: the program pins the server's
// key per address, and a new port or key each run would pin it anew (or refuse it).
QString PortFileName(const QString &folder) { return folder + QStringLiteral("/message-port"); }
QString KeyFileName(const QString &folder) { return folder + QStringLiteral("/message-key.pem"); }

QByteArray LastKey(const QString &folder) {
  QFile file(KeyFileName(folder));
  return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

std::uint16_t LastPort(const QString &folder) {
  QFile file(PortFileName(folder));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  bool ok = false;
  const uint port = file.read(16).trimmed().toUInt(&ok);
  return ok && port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

// Written whole under another name first, so a reader never sees half of it.
void WriteWholeFile(const QString &fileName, const QStringList &lines) {
  const QString part = fileName + QStringLiteral(".new");
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0 || !file.flush())
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\"").arg(part));
  file.close();
  QFile::remove(fileName);
  if (!QFile::rename(part, fileName))
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\"").arg(fileName));
}

// The update the service announces: a signed installer that only records how it was
// started, on an https server of its own, signed with a key kept in the state folder.
struct TLocalUpdate {
  explicit TLocalUpdate(const QString &folder)
      : signer(folder + QStringLiteral("/update-key.pem")),
        installer(RecordingInstaller(folder + QStringLiteral("/installer-runs.txt"))) {}
  UpdateSigner signer;
  UpdateServer server;
  QByteArray installer;
};

int Run(const QString &folder, const QString &addressFile, const QString &sipHost, int noticeEvery,
        int updateBuild, const sigset_t &stopSignals) {
  if (!QDir().mkpath(folder)) {
    std::fputs(QStringLiteral("Не удалось создать папку \"%1\"\n").arg(folder).toUtf8().constData(),
               stderr);
    return 1;
  }
  if (!AcquireLog()->Open(folder + QStringLiteral("/localservice.log"), 600, QString()))
    std::fputs("Журнал localservice.log не открыт: служба работает без него\n", stderr);
  const TLocalSettings settings(folder);
  TLocalStore store(folder);
  TLocalDirectory directory(sipHost);
  std::unique_ptr<TLocalUpdate> update;
  if (updateBuild > 0) {
    update = std::make_unique<TLocalUpdate>(folder);
    if (!update->signer.Ok() || !update->server.Running())
      throw Exception(QStringLiteral("Сервер обновлений не запущен: ") + update->server.Error());
    update->server.Serve(QStringLiteral("Install.exe"), {update->installer});
    update->server.Serve(QStringLiteral("Install.exe.sig"),
                         {update->signer.SignatureFile(update->installer, updateBuild)});
    directory.AddControlVersion(updateBuild, update->server.HttpsUrl(QStringLiteral("Install.exe")));
  }
  std::vector<std::int32_t> sipIds{kEchoContactID};
  for (const TLocalAccount &a : settings.Accounts()) sipIds.push_back(a.Id);
  const TLocalSipAccounts sipAccounts(folder, sipIds);
  SeedContactLists(settings, store);

  TestAccountServer accounts;
  for (const TLocalAccount &a : settings.Accounts()) {
    if (a.Login.isEmpty()) continue;
    TestAccountServer::Account account;
    account.Password = a.Password;
    account.Id = a.Id;
    account.Rights = AccountRights();
    // The client unscrambles the answer with this machine's code to get the password
    // the message server checks; service and program run on the same machine.
    account.Spwd = XorWithMachineCode(QByteArray(), a.ServerPassword);
    accounts.AddAccount(WideToAnsi1251(a.Login), account);
  }
  const QByteArray key = LastKey(folder);
  TLocalMessageServer messages(settings, store, directory, accounts, LastPort(folder), key,
                               noticeEvery);
  messages.SetSipAccounts(&sipAccounts);
  if (messages.Port() == 0) throw Exception(QStringLiteral("Сервер сообщений не открыл порт"));
  WriteWholeFile(PortFileName(folder), {QString::number(messages.Port())});
  if (key.isEmpty()) {
    // The private key: readable by the owner only, like the accounts file.
    QFile file(KeyFileName(folder));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(messages.KeyPem()) <= 0)
      throw Exception(QStringLiteral("Не удалось записать файл \"%1\"").arg(file.fileName()));
  }
  // The program sends a password only over https: a TLS front, when socat is there.
  std::unique_ptr<TestTlsFront> tls;
  if (!QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
    tls = std::make_unique<TestTlsFront>(QUrl(accounts.HttpBase()).port());
  const bool secure = tls && tls->Running();

  QStringList lines{QStringLiteral("host=127.0.0.1"),
                    QStringLiteral("port=%1").arg(messages.Port()),
                    QStringLiteral("account_url=%1").arg(accounts.Template(accounts.HttpBase()))};
  // One file of trusted authorities for the program: the fronts' certificates together.
  QStringList authorities;
  if (secure) authorities << tls->CaFile();
  if (update) authorities << update->server.CaFile();
  QString caFile = authorities.value(0);
  if (authorities.size() > 1) {
    QStringList pem;
    for (const QString &name : authorities) {
      QFile file(name);
      if (file.open(QIODevice::ReadOnly)) pem << QString::fromLatin1(file.readAll()).trimmed();
    }
    caFile = folder + QStringLiteral("/ca-bundle.pem");
    WriteWholeFile(caFile, pem);
  }
  if (secure) lines << QStringLiteral("auth_url=%1").arg(accounts.Template(tls->Base()));
  if (!caFile.isEmpty()) lines << QStringLiteral("ca_file=%1").arg(caFile);
  if (update) {
    lines << QStringLiteral("update_url=%1").arg(update->server.HttpsUrl(QStringLiteral("Install.exe")))
          << QStringLiteral("update_key=%1").arg(update->signer.PublicKeyBase64());
    Print(QStringLiteral("Обновление до сборки %1: %2 (ключ подписи %3, запуски установщика в %4)")
              .arg(updateBuild)
              .arg(update->server.HttpsUrl(QStringLiteral("Install.exe")), update->signer.PublicKeyBase64(),
                   folder + QStringLiteral("/installer-runs.txt")));
  }
  Print(QStringLiteral("Сервер сообщений: 127.0.0.1:%1").arg(messages.Port()));
  Print(QStringLiteral("Сервер учётных записей: %1").arg(accounts.HttpBase()));
  if (secure) Print(QStringLiteral("Он же по https: %1 (сертификат %2)").arg(tls->Base(), tls->CaFile()));
  else Print(QStringLiteral("https недоступен: %1").arg(tls ? tls->Error() : QStringLiteral("нет socat")));
  Print(QStringLiteral("Состояние: %1").arg(folder));
  Print(QStringLiteral("Учётные записи (пароли в %1):").arg(settings.FileName()));
  for (const TLocalAccount &a : settings.Accounts()) {
    if (a.Login.isEmpty())
      Print(QStringLiteral("  демо-пользователь %1, пароль %2")
                .arg(a.Id)
                .arg(AnsiToWide1251(a.Password)));
    else
      Print(QStringLiteral("  %1 (%2), пароль %3").arg(a.Login).arg(a.Id).arg(AnsiToWide1251(a.Password)));
  }
  Print(QStringLiteral("Отвечает на сообщения: %1").arg(kEchoContactID));
  if (!sipHost.isEmpty()) {
    Print(QStringLiteral("Регистратор SIP: %1, учётные записи в %2").arg(sipHost, sipAccounts.FileName()));
    lines << QStringLiteral("sip_accounts=%1").arg(sipAccounts.FileName())
          << QStringLiteral("answering_contact=%1").arg(kEchoContactID);
  }
  if (!addressFile.isEmpty()) WriteWholeFile(addressFile, lines);
  WriteLog(QStringLiteral("запущен на порту %1").arg(messages.Port()));

  int signal = 0;
  sigwait(&stopSignals, &signal);
  Print(QStringLiteral("Остановлен"));
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  // Blocked before any thread starts, so every thread leaves them to the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ovant-localservice"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Местная замена сервиса Ворсилона для пробы программы"));
  parser.addHelpOption();
  const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Папка состояния"),
                                QStringLiteral("папка"));
  const QCommandLineOption addresses(QStringLiteral("address-file"),
                                     QStringLiteral("Файл, в который записать адреса и порты"),
                                     QStringLiteral("файл"));
  const QCommandLineOption noticeEvery(QStringLiteral("notice-every"),
                                       QStringLiteral("Новое объявление на досках раз в столько секунд (0: нет)"),
                                       QStringLiteral("секунд"), QStringLiteral("45"));
  const QCommandLineOption sip(QStringLiteral("sip-host"),
                               QStringLiteral("Регистратор SIP, который называет список серверов"),
                               QStringLiteral("адрес:порт"));
  parser.addOption(data);
  parser.addOption(addresses);
  parser.addOption(noticeEvery);
  const QCommandLineOption updateBuild(QStringLiteral("update-build"),
                                       QStringLiteral("Объявить обновление до этой сборки (0: нет)"),
                                       QStringLiteral("сборка"), QStringLiteral("0"));
  parser.addOption(sip);
  parser.addOption(updateBuild);
  parser.process(app);
  if (!parser.isSet(data)) {
    std::fputs("Не задана папка состояния: --data ПАПКА\n", stderr);
    return 2;
  }
  int rc = 1;
  const bool ok = GuardBoundary("ovant-localservice", [&] {
    rc = Run(QDir(parser.value(data)).absolutePath(), parser.value(addresses), parser.value(sip),
             parser.value(noticeEvery).toInt(), parser.value(updateBuild).toInt(), stopSignals);
  });
  if (!ok) std::fputs("Служба не запущена: подробности в localservice.log\n", stderr);
  ReleaseLog();
  return ok ? rc : 1;
}
