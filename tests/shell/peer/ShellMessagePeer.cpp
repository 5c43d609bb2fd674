// The message server the program's own binary signs in to in the shell's tests, and the
// one step the tests cannot do themselves: saving the login in the secret store of their
// private session bus (a store's process is ended with the bus, so it runs apart).
//
//   shell_message_peer save <ini file> <login> <user id> <stored password, hex>
//   shell_message_peer serve <user id> <password>   (prints "PORT <n>", serves until
//                                                    its standard input closes)
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitSavedLogin.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr std::int32_t kServerDate = 1700005000;

// Answers what the program sends after its login as the service would, with nothing to
// tell: no contacts, no history, nobody online.
void Answer(PeerSecureSession &s, const PeerClientUnit &u, std::int32_t &number) {
  switch (u.Command) {
    case cmdSNemb:
      ConfirmSentMessage(s, u.Sent, kServerDate, 0, 1, ++number);
      break;
    case cmdFetchPM:
    case cmdSubscribePM:
    case cmdUnSubscribePM:
      s.Send(PeerUnits::Confirmation(u.Words[0], u.Words[1], u.Words[2], 0, 1, ++number));
      break;
    case cmdSubscribe3:
      s.Send(PeerUnits::Confirmation(0, 0, 0, 0, 1, ++number));
      if (u.Words.size() > 2 && u.Words[2] == mbStatus)
        PushMessage(s, PeerUnits::Message{0, 0, 0, MakeMsgType(0, mbStatus), kServerDate, 0, {}});
      break;
    case cmdCNemb:
      // The acknowledgement of a push is the last word of its exchange: an answer to it
      // would reach the program as a command out of turn, and it drops the connection.
      break;
    default:
      s.Send(PeerUnits::Ok());
      break;
  }
}

int Serve(std::int32_t userId, const QByteArray &password) {
  PeerLoginServer login;
  login.AddUser(userId, password);
  std::atomic<bool> stop{false};
  TestMessageServer server(
      [&](PeerSession &raw) {
        std::unique_ptr<PeerSecureSession> s = login.Login(raw);
        if (!s) return;
        std::int32_t number = 100;
        while (!stop) {
          PeerClientUnit unit;
          if (ReadClientUnit(*s, unit, 50)) {
            Answer(*s, unit, number);
          } else if (!raw.Failure().isEmpty()) {
            return;  // the end command, or the client went away
          }
        }
      },
      64);
  std::printf("PORT %u\n", unsigned(server.Port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  stop = true;
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 6 && args[1] == QLatin1String("save")) {
    SetLoginIniFileName(args[2]);
    QString why;
    const bool saved =
        SaveLogin(args[3], QByteArray::fromHex(args[5].toLatin1()), args[4].toInt(), true, &why);
    std::printf("%s\n", saved ? "SAVED" : ("NOT SAVED: " + why).toUtf8().constData());
    return saved ? 0 : 1;
  }
  if (args.size() == 4 && args[1] == QLatin1String("serve")) return Serve(args[2].toInt(), args[3].toUtf8());
  std::fprintf(stderr, "usage: save <ini> <login> <id> <hex> | serve <id> <password>\n");
  return 2;
}
