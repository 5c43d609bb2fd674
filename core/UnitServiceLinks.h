// The service's own hosts and the session id: the id signs the user in on the service's
// web pages, so it is only ever written into an https address of those hosts. Texts from
// the directory and the server's settings name the places where it goes as
// "__SESSION_ID__"; everywhere else that place is left empty.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class TIniFile;

// The hosts whose links may carry the session id: a comma-separated list in the
// program-wide settings, beside the servers and the sign-in addresses; a host covers its
// subdomains.
inline const QString kInfoLinkHostsSection = QStringLiteral("Connecting");
inline const QString kInfoLinkHostsKey = QStringLiteral("InfoLinkHosts");
inline const QString kInfoLinkHostsDefault = QStringLiteral("vorsilon.ru");
inline const QString kSessionPlaceholder = QStringLiteral("__SESSION_ID__");
QStringList ReadInfoLinkHosts(const TIniFile &ini);
// The same, from the program's settings file.
QStringList InfoLinkHosts();

// Whether url is https on one of hosts (or a subdomain of one).
bool IsServiceLink(const QString &url, const QStringList &hosts);

// Every "__SESSION_ID__" of text that stands in an https address of one of hosts becomes
// sessionId in decimal; any other (in an address elsewhere, or in no address) becomes
// nothing. An address runs from its "http://" or "https://" to the next blank, quote,
// angle bracket or the text's end.
QString FillSessionId(const QString &text, std::uint32_t sessionId, const QStringList &hosts);
