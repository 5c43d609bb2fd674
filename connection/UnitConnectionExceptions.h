// EIdException, TEndWorkException, TReadTimeOutException, EInternalErrorGet,
// EIdSocketError, EIdConnClosedGracefully, EIdSocksError and TFormatException: failures
// that end a connection attempt or a connection thread, and the one mapping of each
// onto the (kind, code) pair that jobs and the connection owner report.
#pragma once

#include <QString>
#include <exception>

#include "connection/UnitOvantErrors.h"
#include "core/base/Exception.h"

// Root of the connection's failures; carries the message text the user may see.
class EIdException : public Exception {
 public:
  explicit EIdException(const QString &message) : Exception(message) {}
};

// The server ended the session with a code (cmdEND).
class TEndWorkException : public EIdException {
 public:
  explicit TEndWorkException(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

class TReadTimeOutException : public EIdException {
 public:
  TReadTimeOutException() : EIdException(QStringLiteral("read timeout")) {}
};

class EInternalErrorGet : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdSocketError : public EIdException {
 public:
  explicit EIdSocketError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// The peer closed the connection in order while the client was reading.
class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException(QStringLiteral("Сервер разорвал соединение")) {}
};

// A SOCKS exchange failed: the reply code (1..8, 10 for SOCKS5, 91..93 for SOCKS4) or
// -1 for a failure of the exchange itself, with its own text.
class EIdSocksError : public EIdException {
 public:
  explicit EIdSocksError(int code);
  EIdSocksError(int code, const QString &message) : EIdException(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// A length or record read from the wire that cannot be right. The stream can no
// longer be trusted, so the connection ends.
class TFormatException : public EIdException {
 public:
  TFormatException() : EIdException(GetClientErrorText(kUserErrFormat)) {}
};

struct TFailure {
  TErrorSource Kind = esNone;
  int Code = -1;
};

TFailure GetFailureKindAndCode(const std::exception &failure);
