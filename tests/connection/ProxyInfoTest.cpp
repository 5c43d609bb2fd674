/*
 * Checks how proxy settings are read, from the Connecting section of an ini file or through a
 * lookup function, with the password handed in by the caller instead of being read with the rest.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/SDK/UnitIniFile.h"
#include "connection/UnitProxyInfo.h"

TEST(ProxyInfo, KindFromText) {
  EXPECT_EQ(ProxyKindFromText("Socks4"), pkSocks4);
  // The match is case sensitive, and text that is not recognised, the empty one included, falls
  // back to SOCKS5.
  EXPECT_EQ(ProxyKindFromText("socks4"), pkSocks5);
  EXPECT_EQ(ProxyKindFromText("Socks5"), pkSocks5);
  EXPECT_EQ(ProxyKindFromText("Https proxy"), pkHttp);
  EXPECT_EQ(ProxyKindFromText(""), pkSocks5);
}

TEST(ProxyInfo, ReadsSectionConnectingAndTakesThePasswordFromOutside) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ovant-center.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Both -1 and True must be read as a set flag.
  f.write("[Connecting]\r\nConnectingUseProxy=-1\r\nConnectionType=HTTP\r\n"
          "ProxyAdres=proxy.local\r\nProxyPort=3128\r\nProxyAuth=True\r\nProxyLogin=ivan\r\n");
  f.close();
  TIniFileEx ini(path);
  const TProxyInfo p = ReadProxyInfo(ini, QStringLiteral("from-the-store"));
  EXPECT_TRUE(p.Enabled);
  EXPECT_EQ(p.Kind, pkHttp);
  EXPECT_EQ(p.Host, "proxy.local");
  EXPECT_EQ(p.Port, 3128);
  EXPECT_TRUE(p.Authenticate);
  EXPECT_EQ(p.User, "ivan");
  EXPECT_EQ(p.Password, "from-the-store");

  // This lookup answers with the default it is given, so the result shows the defaults. The kind
  // is then SOCKS4, not the SOCKS5 used for unknown text, and the password passed in is not kept.
  const TProxyInfo none = ReadProxyInfo([](const QString &, const QString &def) { return def; },
                                        QStringLiteral("x"));
  EXPECT_FALSE(none.Enabled);
  EXPECT_EQ(none.Kind, pkSocks4);
  EXPECT_EQ(none.Port, 0);
  EXPECT_FALSE(none.Authenticate);
  EXPECT_TRUE(none.Password.isEmpty());
}
