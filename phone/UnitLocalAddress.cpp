/*
 * Finds IPv4 addresses as dotted text by asking the system: a host through the resolver, the local
 * side of a route through a connected UDP socket. A failure at any step gives an empty string.
 */
#include "phone/UnitLocalAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

QString ResolveHostIPv4(const QString &host) {
  if (host.isEmpty()) return QString();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found) return QString();
  char text[INET_ADDRSTRLEN] = {};
  // address points into the resolver's list, so the text is made before freeaddrinfo.
  const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  return ok ? QString::fromLatin1(text) : QString();
}

QString GetLocalIP(const QString &remoteHost, std::uint16_t remotePort) {
  const QString remoteIP = ResolveHostIPv4(remoteHost);
  if (remoteIP.isEmpty()) return QString();
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(remotePort);
  if (inet_pton(AF_INET, remoteIP.toLatin1().constData(), &remote.sin_addr) != 1) return QString();
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return QString();
  QString result;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // connect on a datagram socket makes the kernel choose a route and a local address, which
  // getsockname then reads; without it the address would be 0.0.0.0.
  if (connect(probe, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) result = QString::fromLatin1(text);
  }
  close(probe);
  return result;
}
