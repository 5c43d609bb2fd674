/*
 * Checks which hosts count as the service's own and that a session id is filled in only for
 * addresses on them. The host list is read from an ini file, with a default when nothing is set
 * there; the link check and the filling both take such a list, here a fixed one.
 */
#include "core/UnitServiceLinks.h"

#include "core/SDK/IniFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ServiceLinks, AllowedHostsComeFromTheSettingsWithTheServiceAsDefault) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ovant-center.ini"));
  EXPECT_EQ(ReadInfoLinkHosts(TIniFile(file)), QStringList{QStringLiteral("vorsilon.ru")});
  {
    // The inner scope ends the writing object before the file is read again.
    TIniFile ini(file);
    ini.WriteString(kInfoLinkHostsSection, kInfoLinkHostsKey, QStringLiteral(" Info.Example.org, .b.example ,"));
  }
  // Entries come back trimmed and in lower case, without a leading dot, and the empty piece after
  // the last comma is dropped.
  EXPECT_EQ(ReadInfoLinkHosts(TIniFile(file)),
            (QStringList{QStringLiteral("info.example.org"), QStringLiteral("b.example")}));

  const QStringList hosts{QStringLiteral("vorsilon.ru")};
  // The scheme must be https, and the host must equal a listed name or end in a dot plus that
  // name. Port and letter case do not matter, and what stands before an @ is user information, not
  // the host.
  const struct {
    const char *url;
    bool allowed;
  } cases[] = {
      {"https://vorsilon.ru/x", true},
      {"https://Info.Vorsilon.ru:8443/x", true},
      {"http://info.vorsilon.ru/x", false},
      {"https://vorsilon.ru.evil.example/", false},
      {"https://evilvorsilon.ru/", false},
      {"https://vorsilon.ru@evil.example/", false},
      {"mailto:a@vorsilon.ru", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsServiceLink(QLatin1String(c.url), hosts), c.allowed) << c.url;
}

TEST(ServiceLinks, TheSessionIdGoesOnlyIntoHttpsAddressesOfTheServiceHosts) {
  const QStringList hosts{QStringLiteral("vorsilon.ru")};
  const struct {
    const char *text;
    const char *filled;
  } cases[] = {
      {"https://info.vorsilon.ru/p?s=__SESSION_ID__", "https://info.vorsilon.ru/p?s=42"},
      {"<a href=\"https://vorsilon.ru/a?x=1&amp;s=__SESSION_ID__\">Кабинет</a>",
       "<a href=\"https://vorsilon.ru/a?x=1&amp;s=42\">Кабинет</a>"},
      {"<a href=https://vorsilon.ru/?s=__SESSION_ID__>", "<a href=https://vorsilon.ru/?s=42>"},
      {"http://vorsilon.ru/?s=__SESSION_ID__", "http://vorsilon.ru/?s="},
      {"https://vorsilon.ru.evil.example/?s=__SESSION_ID__", "https://vorsilon.ru.evil.example/?s="},
      {"https://vorsilon.ru@evil.example/?s=__SESSION_ID__", "https://vorsilon.ru@evil.example/?s="},
      {"https://evil.example/?next=https://vorsilon.ru/&s=__SESSION_ID__",
       "https://evil.example/?next=https://vorsilon.ru/&s="},
      {"Ваша сессия: __SESSION_ID__", "Ваша сессия: "},
      {"https://vorsilon.ru/__SESSION_ID__ https://evil.example/__SESSION_ID__",
       "https://vorsilon.ru/42 https://evil.example/"},
      {"без ссылок", "без ссылок"},
  };
  // The placeholder vanishes even where no id may go. Each address is judged by its own host: of
  // two in one text, the first gets 42 and the second nothing.
  for (const auto &c : cases)
    EXPECT_EQ(FillSessionId(QString::fromUtf8(c.text), 42, hosts), QString::fromUtf8(c.filled)) << c.text;
}

}  // namespace
