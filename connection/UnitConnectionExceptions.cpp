// Failure texts and the (kind, code) each failure is reported as.
#include "connection/UnitConnectionExceptions.h"

// Gives the coded failures their user-visible text and turns a caught exception back into the
// (kind, code) pair, so the code handed to a constructor is the one reported later.
TEndWorkException::TEndWorkException(int code)
    : EIdException(QStringLiteral("Сервер разорвал соединение. Ошибка \"%1\"")
                       .arg(GetServerErrorText(code))),
      code_(code) {}

EIdSocketError::EIdSocketError(int code) : EIdException(GetSocketErrorText(code)), code_(code) {}

EIdSocksError::EIdSocksError(int code) : EIdException(GetSocksErrorText(code)), code_(code) {}

TFailure GetFailureKindAndCode(const std::exception &failure) {
  if (const auto *end = dynamic_cast<const TEndWorkException *>(&failure)) {
    return {esServer, end->Code()};
  }
  if (dynamic_cast<const TReadTimeOutException *>(&failure)) return {esUser, kUserErrTimeout};
  if (dynamic_cast<const TFormatException *>(&failure)) return {esUser, kUserErrFormat};
  if (const auto *socket = dynamic_cast<const EIdSocketError *>(&failure)) {
    return {esClient, socket->Code()};
  }
  if (const auto *socks = dynamic_cast<const EIdSocksError *>(&failure)) {
    return {esProxy, socks->Code()};
  }
  // Whatever matched no branch, EIdConnClosedGracefully for one, ends as esNone with -1, the same
  // pair a default TFailure holds.
  return {esNone, -1};
}
