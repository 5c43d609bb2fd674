/*
 * Checks the HTTP header parser and the builders of Basic and Digest authorization values on plain
 * strings, with no connection. The cnonce in a digest answer cannot be known beforehand, so the
 * digest tests read it back from the built value, work out the response again with Qt's MD5 and
 * compare the two. The nonce count is shared by the whole process, which is why those tests use a
 * fixture that resets it first.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitDigestAuth.h"
#include "connection/UnitHttpHeader.h"
#include "core/SDK/base64.h"

namespace {

// MD5 as lower-case hex text, the form in which a digest feeds one hash into the next.
QString Hex(const QString &s) {
  return QString::fromLatin1(QCryptographicHash::hash(s.toLatin1(), QCryptographicHash::Md5).toHex());
}
// Finds the first "name=" in the value, quoted or not, and stops at a quote or comma. The name is
// not anchored, so "nonce" would also match inside "cnonce" if that came first. A missing name
// gives an empty string.
QString Param(const QString &value, const QString &name) {
  const QRegularExpression re(name + QStringLiteral("=\"?([^\",]*)\"?"));
  return re.match(value).captured(1);
}

class Digest : public ::testing::Test {
 protected:
  // Without the reset, the nc values checked below would depend on which tests ran earlier in the
  // process.
  void SetUp() override { ResetDigestNonceCount(); }
};

}  // namespace

TEST(HttpHeader, StatusLineItemsAndText) {
  THttpHeader h;
  h.SetStatusLine(QStringLiteral("HTTP/1.0 407 Proxy Authentication Required"));
  h.AddLine(QStringLiteral("content-length: 12"));
  h.AddLine(QStringLiteral("Proxy-Authenticate: Basic realm=\"x\""));
  h.AddLine(QStringLiteral("no separator here"));
  EXPECT_EQ(h.StatusCode(), 407);
  EXPECT_EQ(h.ReasonPhrase(), "Proxy Authentication Required");
  EXPECT_EQ(h.GetContentLength(), 12);
  EXPECT_EQ(h.Items().size(), 2u);
  EXPECT_EQ(h.IndexOfTag(htProxyAuthenticate), 1);
  EXPECT_EQ(h.IndexOfTag(htProxyAuthenticate, 2), -1);
  EXPECT_FALSE(h.IsChunked());

  THttpHeader bad;
  bad.SetStatusLine(QStringLiteral("garbage"));
  // A status line that cannot be parsed gives code 0 and does not stop later header lines from
  // being taken.
  EXPECT_EQ(bad.StatusCode(), 0);
  bad.AddLine(QStringLiteral("Transfer-Encoding: Chunked"));
  EXPECT_TRUE(bad.IsChunked());

  THttpHeader req;
  req.SetStatusLine(QStringLiteral("CONNECT h:1 HTTP/1.0"));
  req.AddTag(htProxyAuthorization, QStringLiteral("Basic c2VjcmV0"));
  EXPECT_EQ(req.GetText(), "CONNECT h:1 HTTP/1.0\r\nProxy-Authorization: Basic c2VjcmV0\r\n\r\n");
  // With true the header line stays but its credentials are left out.
  EXPECT_EQ(req.GetText(true), "CONNECT h:1 HTTP/1.0\r\nProxy-Authorization: \r\n\r\n");
}

TEST(HttpHeader, BasicDropsColonsFromTheUser) {
  // A colon separates user from password, so one inside the user name has to go. Kept, "a:b:pw"
  // would be read as user "a" with password "b:pw".
  EXPECT_EQ(BuildBasicAuthorization(QStringLiteral("realm=\"r\""), QStringLiteral("a:b"),
                                    QStringLiteral("pw")),
            "Basic " + QString::fromLatin1(Base64Encode("ab:pw")));
}

TEST_F(Digest, AnswersWithTheFirstAcceptableQopAndAValidResponse) {
  int attempts = 0;
  QString v;
  ASSERT_TRUE(BuildDigestAuthorization(
      QStringLiteral("realm=\"R\", nonce=\"N1\", qop=\"auth-int,auth\", algorithm=MD5, "
                     "opaque=\"O\""),
      QStringLiteral("u"), QStringLiteral("p"), attempts, QByteArray(), QStringLiteral("CONNECT"),
      QStringLiteral("/"), v));
  EXPECT_TRUE(v.startsWith("Digest username=\"u\", realm=\"R\", nonce=\"N1\", uri=\"/\", "
                           "response=\""));
  EXPECT_TRUE(v.contains(", algorithm=MD5, qop=auth-int, nc=00000001, cnonce=\""));
  EXPECT_TRUE(v.endsWith(", opaque=\"O\""));
  const QString cnonce = Param(v, "cnonce");
  EXPECT_GE(cnonce.size(), 8);
  EXPECT_EQ(cnonce[1], u'a');
  EXPECT_EQ(cnonce[3], u'f');
  // With auth-int the second hash also covers the hash of the request body, which is empty here.
  const QString ha1 = Hex("u:R:p"), ha2 = Hex("CONNECT:/:" + Hex(""));
  EXPECT_EQ(Param(v, "response"), Hex(ha1 + ":N1:00000001:" + cnonce + ":auth-int:" + ha2));
}

TEST_F(Digest, WithoutQopAndWithMd5Sess) {
  int attempts = 0;
  QString v;
  ASSERT_TRUE(BuildDigestAuthorization(QStringLiteral("realm=\"R\",nonce=\"N\""), "u", "p",
                                       attempts, {}, "GET", "/x", v));
  // Without a qop the response is made of the first hash, the nonce and the second hash alone,
  // with no count and no cnonce.
  EXPECT_EQ(Param(v, "response"), Hex(Hex("u:R:p") + ":N:" + Hex("GET:/x")));
  EXPECT_FALSE(v.contains("qop="));
  EXPECT_FALSE(v.contains("algorithm="));

  ASSERT_TRUE(BuildDigestAuthorization(
      QStringLiteral("realm=\"R\", nonce=\"N\", qop=auth, algorithm=\"MD5-sess\""), "u", "p",
      attempts, {}, "GET", "/x", v));
  const QString cnonce = Param(v, "cnonce");
  // MD5-sess hashes the first hash again together with the nonce and cnonce.
  const QString ha1 = Hex(Hex("u:R:p") + ":N:" + cnonce);
  // Reading nc back keeps this check independent of whether the call without a qop advanced the
  // count.
  EXPECT_EQ(Param(v, "response"),
            Hex(ha1 + ":N:" + Param(v, "nc") + ":" + cnonce + ":auth:" + Hex("GET:/x")));
  EXPECT_TRUE(v.contains("algorithm=MD5-sess"));
}

TEST_F(Digest, RefusesUnknownAlgorithmOrQopAndSpentAttempts) {
  // Two spent attempts are refused, and one is accepted without being raised by the builder. A
  // stale nonce takes the count from 2 to 1 first, so that challenge is answered.
  const struct {
    const char *challenge;
    int attempts;
    bool ok;
    int attemptsAfter;
  } cases[] = {
      {"realm=\"R\", nonce=\"N\", algorithm=SHA-256", 0, false, 0},
      {"realm=\"R\", nonce=\"N\", qop=\"auth-conf\"", 0, false, 0},
      {"realm=\"R\", nonce=\"N\"", 2, false, 2},
      {"realm=\"R\", nonce=\"N\"", 1, true, 1},
      // The last pair is unquoted and still read: stale lowers the count.
      {"realm=\"R\", nonce=\"N\", stale=TRUE", 2, true, 1},
  };
  for (const auto &c : cases) {
    int attempts = c.attempts;
    QString v;
    EXPECT_EQ(BuildDigestAuthorization(QString::fromLatin1(c.challenge), "u", "p", attempts, {},
                                       "CONNECT", "/", v),
              c.ok)
        << c.challenge;
    EXPECT_EQ(attempts, c.attemptsAfter) << c.challenge;
  }
}

// Each round starts with its own attempts at 0 and the same nonce, yet nc goes on counting: the
// tenth answer carries ten as eight hex digits, 0000000a.
TEST_F(Digest, NonceCountIsProcessWide) {
  QString v;
  for (int i = 0; i < 10; ++i) {
    int attempts = 0;
    ASSERT_TRUE(BuildDigestAuthorization(QStringLiteral("realm=\"R\", nonce=\"N\", qop=auth"),
                                         "u", "p", attempts, {}, "CONNECT", "/", v));
  }
  EXPECT_EQ(Param(v, "nc"), "0000000a");
}

