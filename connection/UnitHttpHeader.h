// Request and response holder of the HTTP proxy exchange, and the Basic proxy
// authorization it answers a 407 with.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

inline constexpr std::uint8_t htContentLength = 1;
inline constexpr std::uint8_t htProxyAuthenticate = 2;
inline constexpr std::uint8_t htTransferEncoding = 3;
inline constexpr std::uint8_t htProxyAuthorization = 4;

struct THttpTagVal {
  QString Name;
  QString Value;
  std::uint8_t Tag = 0;  // index in the table of known names, 0 for any other
};

class THttpHeader {
 public:
  void SetStatusLine(const QString &line);
  const QString &StatusLine() const { return statusLine_; }
  // Protocol, status code (0 when not a number) and reason, split at the first two
  // blanks of the status line.
  QString Protocol() const;
  int StatusCode() const;
  QString ReasonPhrase() const;

  // "Name: value"; a line without the separator is ignored.
  void AddLine(const QString &line);
  void AddTag(std::uint8_t tag, const QString &value);
  int IndexOfTag(std::uint8_t tag, int start = 0) const;
  std::int64_t GetContentLength() const;
  bool IsChunked() const;

  QString Body;
  const std::vector<THttpTagVal> &Items() const { return items_; }

  // Status line, the items, an empty line and the body, lines ended by CR LF. With
  // hideSecrets, the value of a Proxy-Authorization line is left out (for the log).
  QString GetText(bool hideSecrets = false) const;
  void Clear();

 private:
  QString statusLine_;
  std::vector<THttpTagVal> items_;
};

std::uint8_t HttpTagOfName(const QString &name);

// "Basic " + Base64(user without colons + ":" + password).
QString BuildBasicAuthorization(const QString &challenge, const QString &user,
                                const QString &password);
