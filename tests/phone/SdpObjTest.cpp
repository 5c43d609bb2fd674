/*
 * Checks how an SDP description is written, read back, negotiated with a remote offer and attached
 * to a SIP message, all in memory with no sockets or clock. TemplateOffer supplies our side of an
 * exchange, and Codecs reduces a description to its ordered payload types and names, so
 * comparisons also catch a changed order or spelling. Remote text enters through ParseText, or
 * through ParseMsgSDP when it is the body of a message. GetText is not a plain read: it also
 * advances the version of the object, so the order of calls matters in the tests that check it.
 */
#include "core/base/Exception.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipMsg.h"
#include "tests/phone/PhoneTestData.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The controller's template with every codec of this machine.
TSDPObj TemplateOffer() {
  TSDPObj sdp;
  sdp.Address = QStringLiteral("127.0.0.1");
  sdp.Port = 2002;
  sdp.SessionID = 7;
  sdp.Version = 7;
  // The order of adding becomes the order of formats on the media line, here 18 98 8 0, and
  // differs from the remote orders used below so that negotiation has something to rearrange.
  sdp.AddCodec(18, 1, QStringLiteral("G729a/8000"));
  sdp.AddCodec(98, 2, QStringLiteral("iLBC/8000"));
  sdp.AddCodec(8, 3, QStringLiteral("PCMA/8000/1"));
  sdp.AddCodec(0, 4, QStringLiteral("PCMU/8000/1"));
  return sdp;
}

// Names are compared letter by letter: ILBC/8000 and iLBC/8000 count as different here, although
// negotiation treats them as the same codec.
std::vector<std::pair<int, QString>> Codecs(const TSDPObj &sdp) {
  std::vector<std::pair<int, QString>> list;
  for (int i = 0; i < sdp.CodecCount(); ++i) list.emplace_back(sdp.Codec(i).PayloadType, sdp.Codec(i).Name);
  return list;
}

TEST(SDPObj, WritesTheOfferWithRtcpOnThePortAbove) {
  TSDPObj sdp = TemplateOffer();
  sdp.AddCodec(101, 0, QString());  // nameless: written nowhere
  // This first call writes version 7 and leaves 8 for the next, so any extra GetText put before
  // the checks below shifts their expected numbers.
  EXPECT_EQ(sdp.GetText(),
            QStringLiteral("v=0\r\n"
                           "o=- 7 7 IN IP4 127.0.0.1\r\n"
                           "s=SIP Call\r\n"
                           "c=IN IP4 127.0.0.1\r\n"
                           "t=0 0\r\n"
                           "m=audio 2002 RTP/AVP 18 98 8 0\r\n"
                           "a=rtpmap:18 G729a/8000\r\n"
                           "a=rtpmap:98 iLBC/8000\r\n"
                           "a=fmtp:98 mode=30\r\n"
                           "a=rtpmap:8 PCMA/8000/1\r\n"
                           "a=rtpmap:0 PCMU/8000/1\r\n"
                           "a=rtcp:2003\r\n"
                           "a=direction:both\r\n"
                           "a=sendrecv\r\n"));
  EXPECT_EQ(sdp.UserName, QStringLiteral("-"));
  // Second writing, hence version 8; the one after the user name changes gives 9, while the
  // session number stays 7.
  EXPECT_TRUE(sdp.GetText().contains(QStringLiteral("o=- 7 8 IN IP4")));
  sdp.UserName = QStringLiteral("Иван Петров");
  // The fields of the origin line are separated by spaces, so the space in the name is written as
  // an underscore; otherwise a reader would take the second word for the session number.
  EXPECT_TRUE(sdp.GetText().contains(QStringLiteral("o=Иван_Петров 7 9 ")));
}

TEST(SDPObj, OwnTextReadsBackTheSame) {
  TSDPObj sdp = TemplateOffer();
  sdp.SessionID = 4000000000u;  // above the signed range
  TSDPObj back;
  back.ParseText(sdp.GetText());
  EXPECT_EQ(back.Port, 2002);
  EXPECT_EQ(back.Address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(back.SessionID, 4000000000u);
  // The names come back whole, including the /1 channel suffix that PCMA and PCMU carry in the
  // template.
  EXPECT_EQ(Codecs(back), Codecs(sdp));
}

// What one fixture must yield. An empty codec name means that the audio section lists the type
// without an rtpmap line, and the address is kept as written, with a suffix such as /127.
struct TCapturedSdp {
  const char *file;
  int port;
  const char *address;
  std::vector<std::pair<int, QString>> codecs;
};

TEST(SDPObj, ParsesCapturedDescriptions) {
  const TCapturedSdp cases[] = {
      // The video section's rtpmap and address are not the audio stream's.
      {"rfc4566.sdp", 49170, "224.2.17.12/127", {{0, QString()}}},
      {"linphone-offer.sdp", 7078, "127.0.0.1",
       {{96, "opus/48000/2"}, {97, "iLBC/8000"}, {0, QString()}, {8, QString()}, {101, "telephone-event/8000"}}},
      {"baresip-offer.sdp", 10166, "127.0.0.1",
       {{0, "PCMU/8000"}, {8, "PCMA/8000"}, {98, "iLBC/8000"}, {101, "telephone-event/8000"}}},
  };
  for (const auto &c : cases) {
    TSDPObj sdp;
    sdp.ParseText(QString::fromUtf8(ReadPhoneFixture(QString::fromLatin1(c.file))));
    EXPECT_EQ(sdp.Port, c.port) << c.file;
    EXPECT_EQ(sdp.Address, QString::fromLatin1(c.address)) << c.file;
    EXPECT_EQ(Codecs(sdp), c.codecs) << c.file;
  }
  TSipMsg invite;
  invite.ParseUtf8(ReadPhoneFixture(QStringLiteral("sipp-uac-invite.sip")));
  // The same reading by way of a whole INVITE: ParseMsgSDP takes the description from the body of
  // the message, and the user name and session number come from its origin line.
  TSDPObj fromMessage;
  fromMessage.ParseMsgSDP(invite);
  EXPECT_EQ(fromMessage.Port, 6000);
  EXPECT_EQ(fromMessage.UserName, QStringLiteral("user1"));
  EXPECT_EQ(fromMessage.SessionID, 53655765u);
  EXPECT_EQ(Codecs(fromMessage), (std::vector<std::pair<int, QString>>{{0, "PCMU/8000"}}));
}

TEST(SDPObj, NegotiationKeepsCommonCodecsInTheRemoteOrder) {
  // The expected names show whose spelling wins: a remote rtpmap name is taken over as it stands,
  // and ours fills in where the remote gave none. With the remote list 97 0, where only 97 is
  // named, the result is ILBC/8000 under 97 and our PCMU/8000/1 under 0.
  const struct {
    const char *name;
    QString remote;
    std::vector<std::pair<int, QString>> kept;
  } cases[] = {
      {"static types by number",
       "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
       "a=rtpmap:101 telephone-event/8000\r\n",
       {{0, "PCMU/8000"}, {8, "PCMA/8000"}}},
      {"iLBC under another dynamic number",
       "m=audio 4000 RTP/AVP 97 0\r\na=rtpmap:97 ILBC/8000\r\na=fmtp:97 mode=30\r\n",
       {{97, "ILBC/8000"}, {0, "PCMU/8000/1"}}},
      {"our dynamic number naming something else",
       "m=audio 4000 RTP/AVP 98 8\r\na=rtpmap:98 telephone-event/8000\r\n", {{8, "PCMA/8000/1"}}},
      {"iLBC in 20 ms frames only", "m=audio 4000 RTP/AVP 98\r\na=rtpmap:98 iLBC/8000\r\na=fmtp:98 mode=20\r\n", {}},
      {"iLBC without a mode runs 30 ms", "m=audio 4000 RTP/AVP 98\r\na=rtpmap:98 iLBC/8000\r\n", {{98, "iLBC/8000"}}},
      {"iLBC's mode among other parameters",
       "m=audio 4000 RTP/AVP 98\r\na=rtpmap:98 iLBC/8000\r\na=fmtp:98 bitrate=15200; mode = 20\r\n", {}},
      {"a parameter ending in mode is not the mode",
       "m=audio 4000 RTP/AVP 98\r\na=rtpmap:98 iLBC/8000\r\na=fmtp:98 xmode=20\r\n", {{98, "iLBC/8000"}}},
      {"dynamic type without rtpmap", "m=audio 4000 RTP/AVP 98 18\r\n", {{18, "G729a/8000"}}},
  };
  for (const auto &c : cases) {
    TSDPObj remote;
    remote.ParseText(c.remote);
    // Negotiate cuts down and reorders the local list itself, so each case needs a fresh template.
    TSDPObj local = TemplateOffer();
    local.Negotiate(remote);
    EXPECT_EQ(Codecs(local), c.kept) << c.name;
    // The template passes 1 to 4 along with its codecs; after negotiation Index is zero for
    // whatever is kept.
    for (int i = 0; i < local.CodecCount(); ++i) EXPECT_EQ(local.Codec(i).Index, 0) << c.name;
  }
  // Static types offered without rtpmap lines are answered by name: the media line lists
  // the chosen format.
  TSDPObj bare;
  bare.ParseText(QStringLiteral("m=audio 26100 RTP/AVP 0 8\r\n"));
  TSDPObj answer = TemplateOffer();
  answer.Negotiate(bare);
  EXPECT_TRUE(answer.GetText().contains(QStringLiteral("\r\nm=audio 2002 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000/1\r\n")));
  // The answer to an iLBC offered under 97 names it 97 and keeps the frame mode.
  TSDPObj remote;
  remote.ParseText(QStringLiteral("m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 iLBC/8000\r\n"));
  TSDPObj local = TemplateOffer();
  local.Negotiate(remote);
  EXPECT_TRUE(local.GetText().contains(QStringLiteral("a=rtpmap:97 iLBC/8000\r\na=fmtp:97 mode=30\r\n")));
  // The only codec left is the iLBC under the remote number, so the first type is 97, where the
  // template began with 18 and had iLBC under 98.
  EXPECT_EQ(local.FirstPayloadType(), 97);
}

TEST(SDPObj, BadNumbersEndParsingAndKeepWhatWasRead) {
  // The count tells how far reading got before the exception. A double space leaves an empty
  // number after type 0, so one codec stays; a bad rtpmap comes after a complete media line, so
  // both stay; port 70000 fails before any format is read; 300 is refused as a payload type after
  // 0 was taken.
  const struct {
    QString text;
    int codecs;
  } cases[] = {
      {"c=IN IP4 10.0.0.1\r\nm=audio 4000 RTP/AVP 0  8\r\n", 1},
      {"m=audio 4000 RTP/AVP 0 8\r\na=rtpmap:x PCMU/8000\r\nc=IN IP4 10.0.0.1\r\n", 2},
      {"c=IN IP4 10.0.0.1\r\nm=audio 70000 RTP/AVP 0\r\n", 0},
      {"c=IN IP4 10.0.0.1\r\nm=audio 4000 RTP/AVP 0 300\r\n", 1},
  };
  for (const auto &c : cases) {
    TSDPObj sdp;
    EXPECT_THROW(sdp.ParseText(c.text), Exception) << c.text.toStdString();
    EXPECT_EQ(sdp.CodecCount(), c.codecs) << c.text.toStdString();
  }
  TSDPObj sdp;
  // Neither stray rtpmap is an error: the first comes before the media line and names nothing, and
  // the second is for a type the media line does not list, so it adds no codec.
  sdp.ParseText(QStringLiteral("a=rtpmap:0 PCMU/8000\r\nm=audio 4000 RTP/AVP 0\r\na=rtpmap:8 PCMA/8000\r\n"));
  EXPECT_EQ(Codecs(sdp), (std::vector<std::pair<int, QString>>{{0, QString()}}));
  EXPECT_EQ(sdp.FindCodec(8), nullptr);
}

TEST(SDPObj, CodecCountOfAFloodIsBounded) {
  QString media = QStringLiteral("m=audio 4000 RTP/AVP");
  for (int i = 0; i < 1000; ++i) media += QStringLiteral(" 0");
  TSDPObj sdp;
  sdp.ParseText(media);
  // Repeated types are not merged, so the list fills up to the limit; the formats beyond it are
  // dropped without an exception.
  EXPECT_EQ(sdp.CodecCount(), TSDPObj::kMaxCodecs);
}

TEST(SDPObj, AttachSDPMakesTheBodyAndType) {
  TSDPObj sdp = TemplateOffer();
  TSipMsg msg;
  msg.StartLine = QStringLiteral("SIP/2.0 200 OK");
  // The compact name of Content-Type. AttachSDP must replace this header instead of adding a
  // second one, which the count of one below confirms.
  msg.AddHeader(QStringLiteral("c"), QStringLiteral("text/plain"));
  AttachSDP(sdp, msg);
  EXPECT_EQ(msg.HeaderCount(), 1);
  EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Content-Type")), QStringLiteral("application/sdp"));
  TSDPObj back;
  back.ParseMsgSDP(msg);
  EXPECT_EQ(Codecs(back), Codecs(sdp));
  // Attaching writes the text once, which moves the version from 7 to 8.
  EXPECT_EQ(sdp.Version, 8u);
}

}  // namespace
