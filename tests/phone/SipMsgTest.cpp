/*
 * Checks how TSipMsg parses and renders SIP messages, and how the string helpers beside it take
 * addresses apart and make new ids. Fixture files go through one parameterised test, which
 * compares the parsed fields with a table row, then renders the message and parses that result
 * again. The tests after it pin down edge cases with short texts built in place: unreadable
 * numbers, repeated headers, byte lengths, a flood of headers. No message object is shared between
 * tests, so they can run in any order.
 */
#include "phone/UnitSipMsg.h"
#include "phone/UnitSipStrings.h"
#include "tests/phone/PhoneTestData.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// One fixture file and what the parser must read from it. The texts are UTF-8 and are decoded as
// such in the test, so a row may hold Cyrillic.
struct TCapturedCase {
  const char *file;
  const char *startLine;
  // 0 for a request, which has no status line; its reason is then empty too.
  int status;
  const char *reason;
  int cseqNumber;
  const char *cseqMethod;
  const char *callId;  // read through the full name, whatever form was sent
  const char *from;    // empty: not checked
  int headerCount;
  // Size of the body as UTF-8 bytes, not as QString characters, since that is the unit of
  // Content-Length.
  int bodyBytes;
};

// A new fixture needs just a row here. File names must stay distinct even after punctuation is
// turned into underscores, because they become the test names.
const TCapturedCase kCaptured[] = {
    {"rfc3261-invite.sip", "INVITE sip:bob@biloxi.com SIP/2.0", 0, "", 314159, "INVITE",
     "a84b4c76e66710@pc33.atlanta.com", "Alice <sip:alice@atlanta.com>;tag=1928301774", 9, 141},
    {"rfc3261-180.sip", "SIP/2.0 180 Ringing", 180, "Ringing", 314159, "INVITE",
     "a84b4c76e66710", "Alice <sip:alice@atlanta.com>;tag=1928301774", 9, 0},
    {"rfc3261-register-200.sip", "SIP/2.0 200 OK", 200, "OK", 1826, "REGISTER",
     "843817637684230@998sdasdh09", "", 8, 0},
    {"sipp-uac-invite.sip", "INVITE sip:service@127.0.0.1:5060 SIP/2.0", 0, "", 1, "INVITE",
     "1-2915@127.0.0.1", "sipp <sip:sipp@127.0.0.1:5061>;tag=2915SIPpTag001", 10, 129},
    {"sipp-uas-200.sip", "SIP/2.0 200 OK", 200, "OK", 1, "INVITE", "1-2915@127.0.0.1", "", 8, 129},
    {"compact-cyrillic-invite.sip", "INVITE sip:1002@127.0.0.1 SIP/2.0", 0, "", 20, "INVITE",
     "5d1a-compact@127.0.0.1", "\"Иван Петров\" <sip:1001@127.0.0.1>;tag=77Zx", 10, 174},
    // Headers after the length are still headers; its spelling does not matter.
    {"length-before-headers.sip", "SIP/2.0 183 Session Progress", 183, "Session Progress", 2,
     "INVITE", "early@127.0.0.1", "", 5, 129},
    // A length beyond the datagram takes what arrived.
    {"length-beyond-datagram.sip", "SIP/2.0 200 OK", 200, "OK", 5, "BYE", "short@127.0.0.1", "", 3, 5},
    {"bare-lf-bye.sip", "BYE sip:1001@127.0.0.1 SIP/2.0", 0, "", 3, "BYE", "lf@127.0.0.1", "", 3, 0},
};

class CapturedSipMessage : public testing::TestWithParam<TCapturedCase> {};

// Reads the file as raw bytes, parses it, and compares the result with the row. The second half
// guards the round trip: whatever GetUtf8Text writes must parse back to the same start line, body
// and Call-ID.
TEST_P(CapturedSipMessage, ParsesAsTheSenderMeantIt) {
  const TCapturedCase &c = GetParam();
  const QByteArray wire = ReadPhoneFixture(QString::fromLatin1(c.file));
  // Stops here when the fixture gives no bytes; otherwise each check below would fail and hide the
  // real cause.
  ASSERT_FALSE(wire.isEmpty()) << c.file;
  TSipMsg msg;
  msg.ParseUtf8(wire);
  EXPECT_EQ(msg.StartLine, QString::fromUtf8(c.startLine));
  EXPECT_EQ(msg.StatusCode, c.status);
  EXPECT_EQ(msg.ReasonText, QString::fromUtf8(c.reason));
  EXPECT_EQ(msg.CSeqNumber, c.cseqNumber);
  EXPECT_EQ(msg.CSeqMethod, QString::fromUtf8(c.cseqMethod));
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Call-ID")), QString::fromUtf8(c.callId));
  // An empty string starts with its terminating zero, so rows without a From skip the check.
  if (*c.from) {
    EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("From")), QString::fromUtf8(c.from));
  }
  EXPECT_EQ(msg.HeaderCount(), c.headerCount);
  // Converted back to UTF-8 before counting: a Cyrillic letter is one QString character but two
  // bytes.
  EXPECT_EQ(msg.Body().toUtf8().size(), c.bodyBytes);

  // What the agent keeps of a received INVITE is parsed again from its own rendering.
  TSipMsg again;
  again.ParseUtf8(msg.GetUtf8Text());
  EXPECT_EQ(again.StartLine, msg.StartLine);
  EXPECT_EQ(again.Body(), msg.Body());
  // "i" is the compact form of Call-ID, so this also checks that a lookup by the short name finds
  // the header.
  EXPECT_EQ(again.GetHeaderValue(QStringLiteral("i")), msg.GetHeaderValue(QStringLiteral("Call-ID")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CapturedSipMessage, testing::ValuesIn(kCaptured),
                         [](const testing::TestParamInfo<TCapturedCase> &info) {
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so "rfc3261-180.sip" becomes "rfc3261_180_sip".
                           std::string name = info.param.file;
                           for (char &ch : name) {
                             // The cast matters because isalnum is undefined for a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Looks headers up by full names in mixed case, whatever spelling the sender used, and expects a
// folded Subject to come back as one line with single spaces. The body must keep its own CRLF line
// ends.
TEST(SipMsg, CompactAndFoldedHeadersOfACapturedInvite) {
  TSipMsg msg;
  msg.ParseUtf8(ReadPhoneFixture(QStringLiteral("compact-cyrillic-invite.sip")));
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("VIA")),
            QStringLiteral("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK.Aq3;rport"));
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("contact")), QStringLiteral("<sip:1001@127.0.0.1:5070>"));
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Content-Type")), QStringLiteral("application/sdp"));
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Subject")), QStringLiteral("a folded subject line"));
  EXPECT_TRUE(msg.Body().startsWith(QStringLiteral("v=0\r\n")));
}

// Covers start lines and CSeq values that can't be fully read. A status that is not a number gives
// -1, distinct from the 0 of a request, and the reason is still taken. A CSeq counts as a whole:
// with "x INVITE" the number is 0 and the method stays empty as well. 99999999999 is beyond a
// 32-bit int (at most 2147483647) and ends the same way. Tabs separate words as spaces do.
TEST(SipMsg, StartLineAndCSeqReadings) {
  struct {
    const char *text;
    int status;
    const char *reason;
    int cseq;
    const char *method;
  } cases[] = {
      {"SIP/2.0 180 Ringing\r\nCSeq: 12 INVITE\r\n\r\n", 180, "Ringing", 12, "INVITE"},
      {"SIP/2.0 abc Whatever\r\nCSeq: x INVITE\r\n\r\n", -1, "Whatever", 0, ""},
      {"SIP/2.0 486 Busy Here\r\ncseq:\t7\tBYE\r\n\r\n", 486, "Busy Here", 7, "BYE"},
      {"OPTIONS sip:a@b SIP/2.0\r\nCSeq: 99999999999 OPTIONS\r\n\r\n", 0, "", 0, ""},
  };
  for (const auto &c : cases) {
    TSipMsg msg;
    msg.ParseText(QString::fromUtf8(c.text));
    EXPECT_EQ(msg.StatusCode, c.status) << c.text;
    EXPECT_EQ(msg.ReasonText, QString::fromUtf8(c.reason)) << c.text;
    EXPECT_EQ(msg.CSeqNumber, c.cseq) << c.text;
    EXPECT_EQ(msg.CSeqMethod, QString::fromUtf8(c.method)) << c.text;
    // The header is kept even when its CSeq value could not be read.
    EXPECT_EQ(msg.HeaderCount(), 1) << c.text;
  }
}

// With no start line, rendering must not begin with an empty line. What is left is 17 characters
// of Content-Length plus two CRLF pairs, 21 bytes.
TEST(SipMsg, EmptyMessageRendersAsTheKeepAlive) {
  TSipMsg msg;
  EXPECT_EQ(msg.GetUtf8Text(), QByteArray("Content-Length: 0\r\n\r\n"));
  EXPECT_EQ(msg.GetUtf8Text().size(), 21);
}

// Lengths set by the caller, under the full or the compact name, must give way to the one computed
// from the body. AppendBody joins its pieces with CRLF and adds none after the last, which is why
// the body read back ends in the second piece.
TEST(SipMsg, RenderingWritesTheLengthInBytesAndDropsAnyGivenOne) {
  TSipMsg msg;
  msg.StartLine = QStringLiteral("INFO sip:1002@127.0.0.1 SIP/2.0");
  msg.AddHeader(QStringLiteral("content-length"), QStringLiteral("999"));
  msg.AddHeader(QStringLiteral("l"), QStringLiteral("5"));
  msg.AddHeader(QStringLiteral("From"), QStringLiteral("\"Пётр\" <sip:1001@127.0.0.1>;tag=1"));
  msg.AppendBody(QStringLiteral("Signal=5"));
  msg.AppendBody(QStringLiteral("Имя"));
  const QByteArray wire = msg.GetUtf8Text();
  // Searches for "ength" so that either capitalisation of the header name is counted.
  EXPECT_EQ(wire.count("ength"), 1);
  EXPECT_TRUE(wire.contains("Content-Length: 16\r\n\r\nSignal=5\r\n"));  // 10 + 6 bytes of Имя
  TSipMsg back;
  back.ParseUtf8(wire);
  EXPECT_EQ(back.Body(), QStringLiteral("Signal=5\r\nИмя"));
  EXPECT_EQ(back.GetHeaderValue(QStringLiteral("f")), QStringLiteral("\"Пётр\" <sip:1001@127.0.0.1>;tag=1"));
}

// Via and its compact form v are the same header here, so SetHeader with "VIA" changes the first
// and leaves the second alone. A name not yet present is appended, which puts Expires at index 3.
// CSeqNumber and CSeqMethod are filled by AddHeader and keep their values when SetHeader later
// changes the text. Clear resets them along with the headers.
TEST(SipMsg, HeadersKeepOrderAndSetHeaderReplacesTheFirst) {
  TSipMsg msg;
  msg.AddHeader(QStringLiteral("Via"), QStringLiteral("first"));
  msg.AddHeader(QStringLiteral("v"), QStringLiteral("second"));
  msg.AddHeader(QStringLiteral("CSeq"), QStringLiteral("3 INVITE"));
  msg.SetHeader(QStringLiteral("VIA"), QStringLiteral("changed"));
  msg.SetHeader(QStringLiteral("cseq"), QStringLiteral("4 BYE"));  // not re-read
  msg.SetHeader(QStringLiteral("Expires"), QStringLiteral("3600"));
  ASSERT_EQ(msg.HeaderCount(), 4);
  EXPECT_EQ(msg.Header(0).Value, QStringLiteral("changed"));
  EXPECT_EQ(msg.Header(1).Value, QStringLiteral("second"));
  EXPECT_EQ(msg.Header(3).Name, QStringLiteral("Expires"));
  EXPECT_EQ(msg.CSeqNumber, 3);
  EXPECT_EQ(msg.CSeqMethod, QStringLiteral("INVITE"));
  // The second argument is returned when the header is absent.
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Route"), QStringLiteral("none")), QStringLiteral("none"));
  msg.Clear();
  EXPECT_EQ(msg.HeaderCount(), 0);
  EXPECT_EQ(msg.CSeqNumber, 0);
}

// Sends 5002 headers and expects the stored count to stop at kMaxHeaders. Parsing must still go on
// past the cap to the blank line, or the body would be lost.
TEST(SipMsg, HeaderCountOfAFloodIsBounded) {
  QByteArray flood("SIP/2.0 200 OK\r\n");
  for (int i = 0; i < 5000; ++i) flood += "X-Pad: " + QByteArray::number(i) + "\r\n";
  flood += "Call-ID: late@127.0.0.1\r\nContent-Length: 2\r\n\r\nok";
  TSipMsg msg;
  msg.ParseUtf8(flood);
  EXPECT_EQ(msg.HeaderCount(), TSipMsg::kMaxHeaders);
  EXPECT_EQ(msg.Body(), QStringLiteral("ok"));
}

// Codes without a phrase of their own fall back to "CMD" and the number, as 403 and 487 show.
TEST(SipMsg, ReasonPhrases) {
  const std::pair<int, const char *> cases[] = {
      {100, "Trying"}, {180, "Ringing"}, {183, "Session Progress"}, {200, "OK"},
      {202, "Accepted"}, {486, "Busy Here"}, {488, "Not Acceptable Here"}, {403, "CMD403"},
      {487, "CMD487"}};
  for (const auto &[code, phrase] : cases) EXPECT_EQ(ReasonPhrase(code), QString::fromLatin1(phrase));
}

// ExtractUri drops the display name and whatever follows the first semicolon, inside the brackets
// or after them. ExtractHostPart keeps the port and gives an empty string when there is no @.
// MakeSipUri leaves a full address as it is and ignores the host then. GetWord counts from 1,
// treats a run of spaces as one gap, and returns an empty string past the last word.
TEST(SipStrings, AddressHelpers) {
  EXPECT_EQ(ExtractUri(QStringLiteral("sip:1001@host")), QStringLiteral("sip:1001@host"));
  EXPECT_EQ(ExtractUri(QStringLiteral("\"Bob\" <sip:bob@host;transport=udp>;tag=1")), QStringLiteral("sip:bob@host"));
  EXPECT_EQ(ExtractUri(QStringLiteral("Bob <sip:bob@host>;tag=1")), QStringLiteral("sip:bob@host"));
  EXPECT_EQ(ExtractUserPart(QStringLiteral("sip:1001@host")), QStringLiteral("1001"));
  EXPECT_EQ(ExtractUserPart(QStringLiteral("1001")), QStringLiteral("1001"));
  EXPECT_EQ(ExtractHostPart(QStringLiteral("sip:1001@host:5060")), QStringLiteral("host:5060"));
  EXPECT_EQ(ExtractHostPart(QStringLiteral("sip:1001")), QString());
  EXPECT_EQ(ExtractBranch(QStringLiteral("SIP/2.0/UDP h:5063;branch=AB-12;rport")), QStringLiteral("AB-12"));
  EXPECT_EQ(ExtractBranch(QStringLiteral("SIP/2.0/UDP h:5063")), QString());
  EXPECT_EQ(MakeSipUri(QStringLiteral("sip:1001@a"), QStringLiteral("b")), QStringLiteral("sip:1001@a"));
  EXPECT_EQ(MakeSipUri(QStringLiteral("1001"), QStringLiteral("b")), QStringLiteral("sip:1001@b"));
  EXPECT_EQ(GetWord(3, QStringLiteral("  IN  IP4 127.0.0.1")), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(GetWord(4, QStringLiteral("IN IP4 127.0.0.1")), QString());
  EXPECT_EQ(IfThenStr(false, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("b"));
}

// The tags are gathered in a set, so one repeat among the 200 makes its size fall short. Branches
// are matched by shape: they must start with z9hG4bK, the prefix RFC 3261 requires, followed by 32
// upper-case hex digits and a decimal number.
TEST(SipStrings, TagsBranchesAndCallIdsAreFreshEachTime) {
  const QRegularExpression branch(QStringLiteral("^z9hG4bK[0-9A-F]{32}-\\d+$"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString tag = NewTag();
    EXPECT_EQ(tag.size(), 10);
    seen.insert(tag);
    EXPECT_TRUE(branch.match(NewBranch()).hasMatch());
  }
  EXPECT_EQ(seen.size(), 200);
  EXPECT_TRUE(NewCallID(QStringLiteral("127.0.0.1:5060")).endsWith(QStringLiteral("@127.0.0.1:5060")));
}

}  // namespace
