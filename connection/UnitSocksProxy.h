// The SOCKS4 and SOCKS5 exchanges that open a connection through a SOCKS proxy.
#pragma once

#include <QString>
#include <atomic>

class TTcpConnection;
struct TProxyInfo;

// Connects the socket to the proxy and asks it for host:port. Failures raise
// EIdSocksError with the reply code (or -1 and a text of their own), socket failures
// EIdSocketError, a silent proxy TReadTimeOutException.
void SocksConnect(TTcpConnection &socket, const TProxyInfo &proxy, const QString &host, int port,
                  int timeoutMs, const std::atomic<bool> *cancel);
