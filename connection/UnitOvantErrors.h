// Error kinds of the message-server connection and the texts the user sees for each
// (kind, code). Socket failures of this platform are mapped onto the numbers the
// socket texts are keyed by, so the same code means the same thing on every build.
#pragma once

#include <QString>
#include <cstdint>

enum TErrorSource : std::uint8_t {
  esNone = 0,    // other failures: the text of the last connection failure
  esClient = 1,  // socket errors
  esProxy = 2,   // SOCKS replies
  esUser = 3,    // the client's own error table
  esServer = 4,  // server result codes
};

// Codes of the client's own table that the program sets.
inline constexpr int kUserErrInvalidCommand = 1;
inline constexpr int kUserErrFormat = 2;
inline constexpr int kUserErrCancelled = 3;
inline constexpr int kUserErrServerClosed = 4;
inline constexpr int kUserErrTimeout = 7;
inline constexpr int kUserErrNoServerAddress = 8;
inline constexpr int kUserErrGroupCancelled = 18;

// Socket codes of the name resolver and of the missing crypto library.
inline constexpr int kSocketErrHostNotFound = 11001;
inline constexpr int kSocketErrTryAgain = 11002;
inline constexpr int kSocketErrNoRecovery = 11003;
inline constexpr int kSocketErrNoCryptoLibrary = 1111;

QString GetErrorSourceName(TErrorSource kind);

QString GetServerErrorText(int code);
QString GetClientErrorText(int code);  // the esUser table
QString GetSocksErrorText(int code);
QString GetSocketErrorText(int code);

// The text a job takes for (kind, code); esNone uses the last connection failure.
QString GetJobErrorText(TErrorSource kind, int code, const QString &lastFailureText);

// Linux errno and getaddrinfo() results as the socket codes above.
int SocketCodeFromErrno(int err);
int SocketCodeFromResolver(int gaiError, int err);
