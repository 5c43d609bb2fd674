// SOCKS4 and SOCKS5 (RFC 1928) with user name and password
// (RFC 1929). Credentials go to the proxy only, never into the log.
#include "connection/UnitSocksProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitProxyInfo.h"
#include "core/base/UnitStrUtils.h"
#include "connection/UnitTcpConnection.h"

namespace {

constexpr char kSocks5 = 5;

// Both protocols want the high byte first, so port 1080 (0x0438) goes out as 04 38.
void AppendPort(QByteArray &out, int port) {
  out.append(static_cast<char>((port >> 8) & 0xFF));
  out.append(static_cast<char>(port & 0xFF));
}

[[noreturn]] void RaiseProtocol(int clientTextCode) {
  throw EIdSocksError(-1, GetClientErrorText(clientTextCode));
}

// SOCKS4 carries an IPv4 address, so the name is resolved here.
QByteArray ResolveIpv4(const QString &host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const int gai = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
  // getaddrinfo leaves the detail of a system failure in errno, so errno goes along with its own
  // code.
  if (gai != 0) throw EIdSocketError(SocketCodeFromResolver(gai, errno));
  const auto *in = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  const QByteArray ip(reinterpret_cast<const char *>(&in->sin_addr.s_addr), 4);
  ::freeaddrinfo(found);
  return ip;
}

// One request and one fixed reply of 8 bytes, of which only the second, the result code, is looked
// at.
void Socks4(TTcpConnection &socket, const TProxyInfo &proxy, const QString &host, int port,
            int timeoutMs, const std::atomic<bool> *cancel) {
  QByteArray request("\x04\x01", 2);
  AppendPort(request, port);
  request += ResolveIpv4(host);
  // SOCKS4 knows a user name but no password. The zero byte ends the name and has to go out even
  // when there is none.
  if (proxy.Authenticate) request += WideToAnsi1251(proxy.User);
  request.append('\0');
  socket.Write(request);
  const QByteArray reply = socket.ReadExact(8, timeoutMs, cancel);
  const int code = static_cast<unsigned char>(reply[1]);
  // 90 means granted. 91 to 93 are raised under their own number, any other value as -1 with a
  // text.
  if (code == 90) return;
  if (code >= 91 && code <= 93) throw EIdSocksError(code);
  throw EIdSocksError(-1, GetSocksErrorText(code));
}

void Socks5Authenticate(TTcpConnection &socket, const TProxyInfo &proxy, int timeoutMs,
                        const std::atomic<bool> *cancel) {
  const QByteArray user = WideToAnsi1251(proxy.User);
  const QByteArray password = WideToAnsi1251(proxy.Password);
  // Each length travels in a single byte, so the limit counts the code page 1251 bytes that are
  // sent.
  if (user.size() > 255 || password.size() > 255) throw EIdSocksError(10);
  // This 1 is the version of the password exchange, which is numbered apart from SOCKS version 5.
  QByteArray request(1, '\x01');
  request += static_cast<char>(user.size()) + user;
  request += static_cast<char>(password.size()) + password;
  socket.Write(request);
  const QByteArray reply = socket.ReadExact(2, timeoutMs, cancel);
  if (reply[1] != 0) throw EIdSocksError(10);
}

void Socks5(TTcpConnection &socket, const TProxyInfo &proxy, const QString &host, int port,
            int timeoutMs, const std::atomic<bool> *cancel) {
  // With a user name two methods are offered, 0 (none) and 2 (password), and the proxy picks. If
  // it picks 0, the password is not sent.
  const bool withPassword = proxy.Authenticate && !proxy.User.isEmpty();
  socket.Write(withPassword ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3));
  const QByteArray choice = socket.ReadExact(2, timeoutMs, cancel);
  if (choice[0] != kSocks5) RaiseProtocol(13);
  const auto method = static_cast<unsigned char>(choice[1]);
  if (method == 0xFF) RaiseProtocol(14);
  // Method 2 counts only when it was offered; otherwise it ends as an unexpected choice below.
  if (method == 2 && withPassword) {
    Socks5Authenticate(socket, proxy, timeoutMs, cancel);
  } else if (method != 0) {
    RaiseProtocol(15);
  }

  QByteArray request("\x05\x01\x00", 3);
  in_addr v4{};
  const QByteArray name = host.toUtf8();
  // An IPv4 literal goes as address type 1. Anything else goes as a name, type 3, with a length
  // byte in front, and the proxy resolves it.
  if (::inet_pton(AF_INET, name.constData(), &v4) == 1) {
    request += '\x01';
    request += QByteArray(reinterpret_cast<const char *>(&v4.s_addr), 4);
  } else {
    if (name.size() > 255) throw EIdSocketError(kSocketErrHostNotFound);
    request += '\x03';
    request += static_cast<char>(name.size()) + name;
  }
  AppendPort(request, port);
  socket.Write(request);

  const QByteArray reply = socket.ReadExact(4, timeoutMs, cancel);
  if (reply[0] != kSocks5) RaiseProtocol(13);
  const int code = static_cast<unsigned char>(reply[1]);
  if (code >= 1 && code <= 8) throw EIdSocksError(code);
  if (code != 0) throw EIdSocksError(-1, GetSocksErrorText(code));
  // The proxy's bound address is not used but must be read to its end, or its bytes would stand
  // before the server's first data. For a name with length byte 9, 9 + 2 = 11 bytes remain.
  qsizetype rest = 0;
  switch (reply[3]) {
    case 1:
      rest = 4 + 2;
      break;
    case 3:
      rest = static_cast<unsigned char>(socket.ReadExact(1, timeoutMs, cancel)[0]) + 2;
      break;
    case 4:
      rest = 16 + 2;
      break;
    default:
      RaiseProtocol(16);
  }
  socket.ReadExact(rest, timeoutMs, cancel);
}

}  // namespace

// timeoutMs limits the waits for the proxy's replies; the connect itself ends only by its result
// or by cancel.
void SocksConnect(TTcpConnection &socket, const TProxyInfo &proxy, const QString &host, int port,
                  int timeoutMs, const std::atomic<bool> *cancel) {
  socket.Connect(proxy.Host, proxy.Port, cancel);
  if (proxy.Kind == pkSocks4) {
    Socks4(socket, proxy, host, port, timeoutMs, cancel);
  } else {
    Socks5(socket, proxy, host, port, timeoutMs, cancel);
  }
}
