// Calls of the user agent against a far end on loopback that the test plays itself: its
// SIP socket stands where the proxy is, its RTP socket where the far phone's media is.
// Audio runs through the real codec and the null sound devices.
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "tests/phone/SipTestPeers.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// An RTP packet: first byte, payload type byte, sequence number, then the payload.
QByteArray Rtp(std::uint8_t first, std::uint8_t type, std::uint16_t sequence, const QByteArray &payload) {
  // The fixed header is twelve bytes, zeroed first, so the upper bytes of timestamp and SSRC stay
  // 0. Sequence 1000 is 0x03E8 and goes out as 0x03, 0xE8. The header does not look at the
  // payload: a test that sets the CSRC, extension or padding bits in the first byte must put the
  // matching bytes at the front or end of the payload itself.
  QByteArray packet(12, '\0');
  packet[0] = static_cast<char>(first);
  packet[1] = static_cast<char>(type);
  packet[2] = static_cast<char>(sequence >> 8);
  packet[3] = static_cast<char>(sequence & 0xFF);
  packet[7] = static_cast<char>(sequence);  // timestamp, not checked
  packet[11] = 0x42;                        // SSRC
  return packet + payload;
}

// Each byte is cast to unsigned before it is merged, because a plain char of 0x80 or more may be
// negative and its sign extension would overwrite the higher bytes already collected. The caller
// makes sure that four bytes exist from the given offset on, as the tests do by asserting the
// packet size first.
std::uint32_t BigEndian32(const QByteArray &data, int at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
  return value;
}

std::uint16_t BigEndian16(const QByteArray &data, int at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(data[at]) << 8) | static_cast<std::uint8_t>(data[at + 1]));
}

// The given types fill the m= line in order of preference, while both rtpmap lines are written
// whatever the types are. An offer of "0" alone thus still describes type 8 without offering it.
// The port is the one the agent has to send its voice to.
QString FarSdp(std::uint16_t port, const QString &types) {
  return QStringLiteral(
             "v=0\r\no=- 9001 9001 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
             "m=audio %1 RTP/AVP %2\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n")
      .arg(port)
      .arg(types);
}

// The tag of a To value.
QString TagOfTo(const QString &to) { return to.mid(to.indexOf(QLatin1String(";tag=")) + 5); }

// The outcome of parsing is not reported here. A datagram that did not come or is not the expected
// one shows up in the caller's checks of the start line, status code or headers.
TSipMsg Parse(const QByteArray &datagram) {
  TSipMsg msg;
  msg.ParseUtf8(datagram);
  return msg;
}

// G.711 takes one byte a sample at 8000 samples a second, so 160 bytes are 20 ms. Decoded to
// 16-bit samples they become 320 bytes, the amount the playback checks wait for.
const QByteArray kVoice(160, static_cast<char>(0x80));  // G.711 mu-law, far from silence

// The memory the process holds: its resident set, or under the address sanitizer, whose
// quarantine keeps freed blocks resident for a while, the bytes still allocated.
std::int64_t HeldMemoryBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // The kernel writes the line as "VmRSS:", blanks, a number and "kB". Six characters are cut off,
  // stoll skips the blanks and stops at the unit, and the factor 1024 turns the value into bytes:
  // 5120 kB gives 5242880. Without such a line the result is -1.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
#endif
}

// A machine where no sound device opens at all.
class TNoSoundDevices final : public TWaveSystem {
 public:
  QStringList InputDevices() const override { return {}; }
  QStringList OutputDevices() const override { return {}; }
  // The device id and format are ignored and the stream pointer is left untouched, so a caller has
  // to go by the returned error code. With the empty device lists above, neither picking a listed
  // device nor trying an id can succeed.
  int OpenInput(int, const TWaveFormatEx &, std::unique_ptr<TWaveInStream> &) override {
    return kWaveErrBadDeviceId;
  }
  int OpenOutput(int, const TWaveFormatEx &, std::unique_ptr<TWaveOutStream> &) override {
    return kWaveErrBadDeviceId;
  }
};

// Each test gets a fresh agent and two loopback sockets. The agent's handlers note telephony
// states, finished calls and status texts in the vectors, which the tests compare afterwards.
// Members are destroyed in reverse order, so the agent, declared last, goes first, while the
// clock, the sockets, the sound override and the vectors its handlers write to still exist.
struct TCallFixture : ::testing::Test {
  // Must stay declared before the override: MakeWaves sets this pointer while the override is
  // being initialised. Declared after it, the nullptr initialiser would run later and wipe the
  // pointer out.
  TNullWaveSystem *waves = nullptr;  // owned by the override
  TWaveSystemOverride devices{MakeWaves()};
  // The agent takes its time from this clock, and a test moves it with Advance. A repeat after a
  // timeout can thus be provoked at a chosen point instead of being waited for.
  TManualTime time;
  TLoopbackRegistrar far;
  TLoopbackRegistrar farMedia;  // the far phone's media socket: any loopback socket will do
  std::vector<TTelephonyState> states;
  // Result code and text of each finished call. Registration also runs as a job, but the handler
  // in the constructor leaves out jobs that are not calls, so the first entry is the call under
  // test.
  std::vector<std::pair<int, QString>> finished;
  std::vector<QString> statuses;
  TSipCallAgent agent{&time};

  // Ownership goes to the override, and the raw pointer is kept so that a test can ask what was
  // played. It is good for as long as the override holds the system, that is, for the whole test.
  std::unique_ptr<TWaveSystem> MakeWaves() {
    auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                    QStringList{QStringLiteral("Динамик")}, true);
    waves = system.get();
    return system;
  }

  TCallFixture() {
    agent.UserName = QStringLiteral("trader");
    agent.UserAgent = QStringLiteral("Ovantcenter");
    agent.SetLocalPort(0);
    agent.LocalSDP().Address = QStringLiteral("127.0.0.1");
    // Tests read the media port from the agent's own offer or answer and send there, instead of
    // relying on this number.
    agent.LocalSDP().Port = 41000;
    // PCMU stands first here. An incoming offer that lists type 8 first therefore shows whether
    // the agent follows the caller's order or its own.
    agent.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
    agent.LocalSDP().AddCodec(8, 2, QStringLiteral("PCMA/8000"));
    // Calls get the real media class. Tests that cast Media() to TVisualInOut by reference depend
    // on this: with another class the cast would throw std::bad_cast.
    agent.MediaClass = [](TSipJobCallBase *job) { return std::make_unique<TVisualInOut>(job); };
    // This handler is the link between the telephony and the agent: without the call to
    // TelephonyStateChanged the agent would not be told of the change from here. It is told first,
    // and the state is read and recorded after that.
    agent.Telephony().OnStateChanged = [this](TTelephonyEvents *telephony) {
      agent.TelephonyStateChanged();
      states.push_back(telephony->State());
    };
    // The status handler is hung on a job as it starts, so its later texts are caught. Texts of
    // the registration and of several calls land in one list, which is why tests look at the last
    // entry.
    agent.OnJobStarted = [this](TSipJob *job) {
      job->OnStatusChanged = [this](TSipJob *changed) { statuses.push_back(changed->StatusText()); };
    };
    agent.OnJobFinished = [this](TSipJob *job) {
      if (dynamic_cast<TSipJobCallBase *>(job)) finished.emplace_back(job->ResultCode, job->ResultText);
    };
  }

  // Enabling the agent makes it send REGISTER, so the registrar address has to be set before. The
  // wait runs the Qt event loop, which lets the agent read the reply. A failed ASSERT in this
  // helper leaves the helper alone, and the test itself runs on.
  void Register() {
    agent.SetRegistrar(far.Address());
    agent.SetEnabled(true);
    const QByteArray request = far.Receive();
    ASSERT_TRUE(request.startsWith("REGISTER"));
    far.Reply(request, QStringLiteral("SIP/2.0 200 OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Registered(); }, 3000));
  }

  // The far end's answer to a request of ours, with its own tag and optionally its SDP.
  void Answer(const QByteArray &request, int code, const QString &reason, const QString &sdp = {},
              const QStringList &extraHeaders = {}) {
    // Via, From, Call-ID and CSeq are copied back unchanged, because a SIP client matches an
    // answer to its request by them. The request passed in decides which transaction is answered,
    // so a test can answer the same INVITE several times, as ringing, as answered, or as a repeat.
    const TSipMsg in = Parse(request);
    TSipMsg out;
    out.StartLine = QStringLiteral("SIP/2.0 %1 %2").arg(code).arg(reason);
    out.AddHeader(QStringLiteral("Via"), in.GetHeaderValue(QStringLiteral("Via")));
    out.AddHeader(QStringLiteral("From"), in.GetHeaderValue(QStringLiteral("From")));
    QString to = in.GetHeaderValue(QStringLiteral("To"));
    // The INVITE comes without a To tag and gets far1, which names the far side of the dialog from
    // then on. A BYE or INFO already carries the tag, and a second one must not be added.
    if (!to.contains(QLatin1String(";tag="))) to += QStringLiteral(";tag=far1");
    out.AddHeader(QStringLiteral("To"), to);
    out.AddHeader(QStringLiteral("Call-ID"), in.GetHeaderValue(QStringLiteral("Call-ID")));
    out.AddHeader(QStringLiteral("CSeq"), in.GetHeaderValue(QStringLiteral("CSeq")));
    for (const QString &header : extraHeaders) {
      const qsizetype colon = header.indexOf(u':');
      out.AddHeader(header.left(colon), header.mid(colon + 1).trimmed());
    }
    if (!sdp.isEmpty()) {
      out.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("application/sdp"));
      out.SetBody(sdp);
    }
    far.SendRaw(out.GetUtf8Text());
  }

  // A request of the far end inside the incoming call's dialog.
  TSipMsg FarRequest(const QString &method, int cseq, const QString &toTag, const QString &sdp = {},
                     const QString &callID = QStringLiteral("in-call-1@127.0.0.1")) {
    // The caller's side is fixed: number 3001 and tag caller1. An empty toTag is for requests sent
    // before the caller knows our tag, the INVITE and its CANCEL, while the ACK needs the agent's
    // tag. Via names the port of the far socket, and its branch is built from method and number,
    // so INVITE 1 has z9hG4bKINVITE1.
    TSipMsg msg;
    msg.StartLine = method + QStringLiteral(" sip:trader@127.0.0.1 SIP/2.0");
    msg.AddHeader(QStringLiteral("Via"), QStringLiteral("SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bK%2%3")
                                             .arg(far.Port()).arg(method).arg(cseq));
    msg.AddHeader(QStringLiteral("From"), QStringLiteral("\"Продавец\" <sip:3001@127.0.0.1>;tag=caller1"));
    QString to = QStringLiteral("<sip:trader@127.0.0.1>");
    if (!toTag.isEmpty()) to += QStringLiteral(";tag=") + toTag;
    msg.AddHeader(QStringLiteral("To"), to);
    msg.AddHeader(QStringLiteral("Call-ID"), callID);
    msg.AddHeader(QStringLiteral("CSeq"), QStringLiteral("%1 %2").arg(cseq).arg(method));
    if (!sdp.isEmpty()) {
      msg.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("application/sdp"));
      msg.SetBody(sdp);
    }
    return msg;
  }

  // The next SIP datagram that is not a keep-alive or a repeat of a provisional answer.
  QByteArray NextSip() { return far.Receive(); }

  // An outgoing call up to the talk state; the agent's media port comes back.
  std::uint16_t TalkingOutgoingCall(const QString &number) {
    // The steps follow a real call: INVITE, ringing, answer with the far media address, ACK. The
    // helper uses EXPECT because an ASSERT returns without a value and would not compile in a
    // function that returns the port. On failure it runs on, and the caller's checks fail too.
    Register();
    agent.PlaceCall(QStringLiteral("sip:") + number + QStringLiteral("@127.0.0.1"), nullptr);
    const QByteArray invite = NextSip();
    EXPECT_TRUE(invite.startsWith("INVITE sip:")) << invite.constData();
    TSDPObj offer;
    offer.ParseMsgSDP(Parse(invite));
    Answer(invite, 180, QStringLiteral("Ringing"));
    // Waiting here makes sure the ringing was handled before the answer goes out. Sent back to
    // back, the two would leave no point at which the ring-back state could be observed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return agent.Telephony().State() == tsRingBack; }, 3000));
    Answer(invite, 200, QStringLiteral("OK"), FarSdp(farMedia.Port(), QStringLiteral("0 8")));
    const QByteArray ack = NextSip();
    EXPECT_TRUE(ack.startsWith("ACK sip:")) << ack.constData();
    EXPECT_TRUE(Parse(ack).GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=far1")));
    // The ACK of an answer is a transaction of its own, numbered as the INVITE.
    EXPECT_NE(ExtractBranch(Parse(ack).GetHeaderValue(QStringLiteral("Via"))),
              ExtractBranch(Parse(invite).GetHeaderValue(QStringLiteral("Via"))));
    EXPECT_EQ(Parse(ack).CSeqNumber, Parse(invite).CSeqNumber);
    EXPECT_EQ(agent.Telephony().State(), tsTalking);
    return static_cast<std::uint16_t>(offer.Port);
  }

  // Sends voice packets until the null speaker played some of it.
  bool FarVoiceIsPlayed(std::uint16_t agentPort) {
    // The number rises with each attempt, since the media refuses a repeated sequence number.
    // Sending goes on until sound comes out, so the check does not depend on when playback starts.
    // 320 bytes are one decoded packet, and at least one of the bytes played must differ from
    // zero.
    std::uint16_t sequence = 100;
    return QTest::qWaitFor(
        [&] {
          farMedia.SendTo(agentPort, Rtp(0x80, 0, ++sequence, kVoice));
          const QByteArray played = waves->Played(0);
          // mu-law 0x80 decodes to a loud sample; silence would be all zero.
          return played.size() >= 320 && played.count('\0') < played.size();
        },
        5000);
  }
};

}  // namespace

// This test runs through a whole outgoing call. The dialled text is "2001#1*": the part before the
// first "#" becomes the address, and the rest is queued as the keys "1" and "*", which go out as
// the bodies 1 and 10.
TEST_F(TCallFixture, OutgoingCallRingsTalksCarriesAudioBothWaysSendsDigitsAndHangsUpWithBye) {
  const std::uint16_t agentPort = TalkingOutgoingCall(QStringLiteral("2001#1*"));
  TSipJobCallBase *call = agent.CurrentCall();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->RemoteUri, QStringLiteral("sip:2001@127.0.0.1"));

  // The digits after "#" go one INFO at a time once the call is answered.
  for (const char *body : {"1", "10"}) {
    const QByteArray info = NextSip();
    ASSERT_TRUE(info.startsWith("INFO sip:2001@127.0.0.1")) << info.constData();
    const TSipMsg msg = Parse(info);
    EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Content-Type")), QStringLiteral("application/dtmf"));
    EXPECT_EQ(msg.Body(), QString::fromLatin1(body));
    EXPECT_EQ(msg.GetHeaderValue(QStringLiteral("Call-ID")), call->CallID);
    Answer(info, 200, QStringLiteral("OK"));
  }
  // A key pressed during the talk takes the same way through the queue as the dialled ones. The
  // earlier INFO requests have been answered by now, so nothing holds this one back.
  call->QueueDTMF(QStringLiteral("#"));
  const QByteArray hash = NextSip();
  EXPECT_EQ(Parse(hash).Body(), QStringLiteral("11"));
  Answer(hash, 200, QStringLiteral("OK"));

  // Our voice: one G.711 packet of 20 ms per frame, numbered from 1, 160 samples apart.
  QByteArray first = farMedia.Receive();
  QByteArray second = farMedia.Receive();
  ASSERT_EQ(first.size(), 12 + 160);
  ASSERT_EQ(second.size(), 12 + 160);
  EXPECT_EQ(static_cast<std::uint8_t>(first[0]), 0x80);
  EXPECT_EQ(static_cast<std::uint8_t>(first[1]), 0);
  EXPECT_EQ(BigEndian16(first, 2), 1);
  EXPECT_EQ(BigEndian16(second, 2), 2);
  // The subtraction is unsigned, so the step comes out as 160 even if the timestamp wraps between
  // the two packets.
  EXPECT_EQ(BigEndian32(second, 4) - BigEndian32(first, 4), 160u);
  // The SSRC of the voice stream is the session id of the call's own SDP.
  EXPECT_EQ(BigEndian32(first, 8), call->LocalSDP->SessionID);
  // The far end's voice is decoded and played.
  EXPECT_TRUE(FarVoiceIsPlayed(agentPort));

  call->Hangup();
  const QByteArray bye = NextSip();
  ASSERT_TRUE(bye.startsWith("BYE sip:2001@127.0.0.1")) << bye.constData();
  EXPECT_TRUE(Parse(bye).GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=far1")));
  Answer(bye, 200, QStringLiteral("OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  // Code 0 marks a call that ended normally. The call object is still read after the finish was
  // reported, so the test relies on the agent keeping a finished job for a while.
  EXPECT_EQ(finished.front().first, 0);
  EXPECT_TRUE(call->HungUpLocally);
  const std::vector<TTelephonyState> expected{tsConnecting, tsRingBack, tsTalking, tsCallEnd};
  // The size is checked first because the next line builds a range of four states, which would run
  // past the end of a shorter vector. States after the fourth are not compared.
  ASSERT_GE(states.size(), expected.size());
  EXPECT_EQ(std::vector<TTelephonyState>(states.begin(), states.begin() + 4), expected);
  EXPECT_EQ(statuses.back(), QStringLiteral("Разговор завершен"));
}

TEST_F(TCallFixture, HangingUpBeforeTheAnswerCancelsTheInviteAndAcknowledgesItsRefusal) {
  Register();
  agent.PlaceCall(QStringLiteral("sip:2002@127.0.0.1"), nullptr);
  const QByteArray invite = NextSip();
  // Kept in parsed form as the reference: the CANCEL and the ACK of the refusal both belong to the
  // INVITE's transaction and are compared with its headers.
  const TSipMsg sent = Parse(invite);
  Answer(invite, 180, QStringLiteral("Ringing"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Telephony().State() == tsRingBack; }, 3000));
  agent.CurrentCall()->Hangup();
  // The CANCEL names the INVITE as it went: no tag of the ringing answer in its To.
  const TSipMsg cancel = Parse(NextSip());
  ASSERT_EQ(cancel.StartLine, QStringLiteral("CANCEL sip:2002@127.0.0.1 SIP/2.0"));
  for (const char *name : {"Via", "To", "From", "Call-ID"}) {
    EXPECT_EQ(cancel.GetHeaderValue(QString::fromLatin1(name)), sent.GetHeaderValue(QString::fromLatin1(name))) << name;
  }
  EXPECT_EQ(cancel.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 CANCEL"));
  Answer(cancel.GetUtf8Text(), 200, QStringLiteral("OK"));
  // Nothing is acknowledged before the INVITE's own refusal, and every copy of it is.
  Answer(invite, 487, QStringLiteral("Request Terminated"));
  // Unlike the ACK of a 200, the ACK of a refusal belongs to the INVITE's own transaction. It
  // repeats its Via with the same branch and its number 1, but takes the To of the refusal, with
  // the tag far1.
  const TSipMsg ack = Parse(NextSip());
  ASSERT_EQ(ack.StartLine, QStringLiteral("ACK sip:2002@127.0.0.1 SIP/2.0"));
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("Via")), sent.GetHeaderValue(QStringLiteral("Via")));
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 ACK"));
  EXPECT_TRUE(ack.GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=far1")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  // The far end reported 487, yet the call counts as ended without error, because the refusal is
  // the expected outcome of our own CANCEL.
  EXPECT_EQ(finished.front().first, 0);
  // A repeated refusal means that the ACK was lost. It must be acknowledged byte for byte as
  // before, even though the call has already been reported as finished.
  Answer(invite, 487, QStringLiteral("Request Terminated"));
  EXPECT_EQ(NextSip(), ack.GetUtf8Text());
}

TEST_F(TCallFixture, RefusedCallFailsWithItsCodeAfterAnAck) {
  // Busy has a wording of its own. The other two codes get the general text, made of the word for
  // error, the code and the far end's reason: 603 with "Decline" gives "Ошибка 603 Decline".
  const struct {
    int code;
    const char *reason;
    QString status;
  } cases[] = {
      {486, "Busy Here", QStringLiteral("Занято")},
      {480, "Temporarily Unavailable", QStringLiteral("Ошибка 480 Temporarily Unavailable")},
      {603, "Decline", QStringLiteral("Ошибка 603 Decline")},
  };
  Register();
  for (const auto &c : cases) {
    // Without this the wait below would be over at once in the second round, satisfied by the
    // result of the call before.
    finished.clear();
    agent.PlaceCall(QStringLiteral("sip:2003@127.0.0.1"), nullptr);
    const QByteArray invite = NextSip();
    Answer(invite, c.code, QString::fromLatin1(c.reason));
    // The finish is awaited before the ACK is read. That loses nothing, as the datagram waits in
    // the far socket until it is received.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000)) << c.code;
    EXPECT_TRUE(NextSip().startsWith("ACK ")) << c.code;
    EXPECT_EQ(finished.front().first, c.code);
    EXPECT_EQ(agent.Telephony().State(), tsCallFailed) << c.code;
    EXPECT_EQ(statuses.back(), c.status) << c.code;
    // The line clears before the next call.
    agent.Telephony().SetState(tsReady);
  }
}

TEST_F(TCallFixture, DigitsThenHangupEndsTheCallOnceTheLastDigitIsAnswered) {
  TalkingOutgoingCall(QStringLiteral("2006"));
  TSipJobCallBase *call = agent.CurrentCall();
  call->QueueDTMF(QStringLiteral("12"));
  // The conversation ends for the user at once, and the media has stopped by the next line. The
  // signalling stays up to empty the queue: INFO 1, its answer, INFO 2, its answer, then BYE. A
  // BYE sent earlier would close the dialog the digits need.
  call->SendDTMFAndHangup();
  EXPECT_FALSE(call->MediaRunning());
  for (const char *body : {"1", "2"}) {
    const QByteArray info = NextSip();
    ASSERT_TRUE(info.startsWith("INFO ")) << info.constData();
    EXPECT_EQ(Parse(info).Body(), QString::fromLatin1(body));
    Answer(info, 200, QStringLiteral("OK"));
  }
  EXPECT_TRUE(NextSip().startsWith("BYE sip:2006@127.0.0.1"));
  EXPECT_EQ(call->SentDigits, QStringLiteral("12"));
}

// A far phone that takes no DTMF by INFO refuses each digit (baresip answers 488): the
// conversation goes on, and the next digit still goes. 481 (the dialog is gone) ends it.
TEST_F(TCallFixture, RefusedDigitKeepsTheCallAndTheNextDigitGoes) {
  TalkingOutgoingCall(QStringLiteral("2008"));
  TSipJobCallBase *call = agent.CurrentCall();
  call->QueueDTMF(QStringLiteral("123"));
  // Three different refusals for three queued digits. If a refusal left the queue blocked, no INFO
  // would come in the next round and the check of its start would fail.
  for (const int code : {488, 415, 501}) {
    const QByteArray info = NextSip();
    ASSERT_TRUE(info.startsWith("INFO ")) << code << info.constData();
    Answer(info, code, QStringLiteral("Refused"));
  }
  // The queue is empty by now, so this shows that a new digit starts the sending again after the
  // last one was refused.
  call->QueueDTMF(QStringLiteral("4"));
  const QByteArray last = NextSip();
  ASSERT_TRUE(last.startsWith("INFO ")) << last.constData();
  EXPECT_EQ(Parse(last).Body(), QStringLiteral("4"));
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(call->State(), tsTalking);
  EXPECT_EQ(agent.Telephony().State(), tsTalking);
  Answer(last, 481, QStringLiteral("Call/Transaction Does Not Exist"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  EXPECT_EQ(finished.front().first, 481);
}

// An answered incoming call: the caller's phone refuses the digit the same way.
TEST_F(TCallFixture, RefusedDigitOnAnIncomingCallLetsTheNextOneGo) {
  Register();
  far.SendRaw(FarRequest(QStringLiteral("INVITE"), 1, QString(),
                         FarSdp(farMedia.Port(), QStringLiteral("0")))
                  .GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 100"));
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 180"));
  auto *call = dynamic_cast<TSipJobCallIn *>(agent.CurrentCall());
  ASSERT_NE(call, nullptr);
  call->Answer();
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 200"));
  // In an incoming call the caller puts our tag into To. It is the agent's FromTag, the same value
  // that stands in From in our own requests.
  far.SendRaw(FarRequest(QStringLiteral("ACK"), 1, agent.FromTag()).GetUtf8Text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return call->State() == tsTalking; }, 3000));
  // Both keys are queued at once, so the second has to wait for the first to be settled, and here
  // it is settled by a refusal.
  call->QueueDTMF(QStringLiteral("##"));
  QByteArray info = NextSip();
  ASSERT_TRUE(info.startsWith("INFO ")) << info.constData();
  Answer(info, 488, QStringLiteral("Not Acceptable Here"));
  info = NextSip();
  ASSERT_TRUE(info.startsWith("INFO ")) << "the second digit waits forever" << info.constData();
  EXPECT_EQ(Parse(info).Body(), QStringLiteral("11"));
  EXPECT_TRUE(finished.empty());
}

TEST_F(TCallFixture, MutedCallKeepsSendingTheQuietPatternAndPlaysNothing) {
  const std::uint16_t agentPort = TalkingOutgoingCall(QStringLiteral("2007"));
  TSipJobCallBase *call = agent.CurrentCall();
  call->Media().SetMuteAll(true);
  // Packets sent before the switch may still be on their way: wait for a quiet one.
  const QByteArray silence = QByteArray(160, static_cast<char>(0xFF));  // mu-law of 0
  QByteArray packet;
  // A muted call does not send plain zero samples: the wait ends at a full packet whose payload is
  // anything but 160 bytes of 0xFF. The short receive timeout of 100 lets the outer wait check its
  // own limit between packets.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    packet = farMedia.Receive(100);
    return packet.size() == 12 + 160 && packet.mid(12) != silence;
  }, 3000));
  // The far voice is still decoded (the meter moves) but never reaches the speaker.
  auto &media = dynamic_cast<TVisualInOut &>(call->Media());
  // The far end's stream starts here, and the number rises with each packet so that none is
  // dropped as a repeat. A level above 0 proves that packets reach the decoder, so the empty
  // playback checked at the end is due to the muting and not to lost packets.
  std::uint16_t sequence = 1;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    farMedia.SendTo(agentPort, Rtp(0x80, 0, ++sequence, kVoice));
    return media.OutputLevel() > 0;
  }, 3000));
  // Ten more frames, paced by our own capture: time enough for anything written to play.
  for (int frame = 0; frame < 10; ++frame) {
    farMedia.SendTo(agentPort, Rtp(0x80, 0, ++sequence, kVoice));
    ASSERT_FALSE(farMedia.Receive().isEmpty());
  }
  EXPECT_TRUE(waves->Played(0).isEmpty()) << "voice played while muted";
}

TEST_F(TCallFixture, IncomingCallRingsIsAnsweredCarriesAudioAndIsHungUpWithTheCallersTag) {
  Register();
  // The types are offered as "8 0", the reverse of the agent's own order, so that the answer and
  // the first voice packet can show whose preference wins.
  far.SendRaw(FarRequest(QStringLiteral("INVITE"), 1, QString(), FarSdp(farMedia.Port(), QStringLiteral("8 0"))).GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 100"));
  const TSipMsg ringing = Parse(NextSip());
  ASSERT_EQ(ringing.StatusCode, 180);
  const QString ourTo = ringing.GetHeaderValue(QStringLiteral("To"));
  EXPECT_TRUE(ourTo.endsWith(QStringLiteral(";tag=") + agent.FromTag()));
  auto *call = dynamic_cast<TSipJobCallIn *>(agent.CurrentCall());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(agent.Telephony().State(), tsCallIn);
  EXPECT_EQ(agent.Telephony().Number(), QStringLiteral("3001"));

  call->Answer();
  const TSipMsg ok = Parse(NextSip());
  ASSERT_EQ(ok.StatusCode, 200);
  // Until the caller's ACK comes, the 200 is repeated.
  time.Advance(TSipJob::kRetransmitMs);
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 200")) << "200 not repeated";
  TSDPObj answer;
  answer.ParseMsgSDP(ok);
  // Has to hold before the first codec is read by index on the next line.
  ASSERT_GT(answer.CodecCount(), 0);
  EXPECT_EQ(answer.Codec(0).PayloadType, 8);  // the caller's first choice
  far.SendRaw(FarRequest(QStringLiteral("ACK"), 1, agent.FromTag()).GetUtf8Text());
  EXPECT_EQ(agent.Telephony().State(), tsTalking);

  const QByteArray packet = farMedia.Receive();
  ASSERT_EQ(packet.size(), 12 + 160);
  EXPECT_EQ(static_cast<std::uint8_t>(packet[1]), 8);
  std::uint16_t sequence = 1;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // 0x55 is one of the quietest A-law codes, so the check looks at the amount played and not
        // at its loudness. 160 bytes become 320 once decoded, so one packet is enough.
        farMedia.SendTo(static_cast<std::uint16_t>(answer.Port), Rtp(0x80, 8, ++sequence, QByteArray(160, 0x55)));
        return waves->Played(0).size() >= 320;
      },
      5000));

  call->Hangup();
  const TSipMsg bye = Parse(NextSip());
  ASSERT_EQ(bye.StartLine, QStringLiteral("BYE sip:3001@127.0.0.1 SIP/2.0"));
  EXPECT_EQ(bye.GetHeaderValue(QStringLiteral("Call-ID")), QStringLiteral("in-call-1@127.0.0.1"));
  // The far end knows the dialog by its own tag in To and ours in From.
  EXPECT_TRUE(bye.GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=caller1")));
  EXPECT_TRUE(bye.GetHeaderValue(QStringLiteral("From")).endsWith(QStringLiteral(";tag=") + agent.FromTag()));
  Answer(bye.GetUtf8Text(), 200, QStringLiteral("OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  EXPECT_EQ(finished.front().first, 0);
  EXPECT_EQ(call->State(), tsCallEnd);
}

TEST_F(TCallFixture, CallerCancellingBeforeTheAnswerEndsTheCallAsRefused) {
  Register();
  far.SendRaw(FarRequest(QStringLiteral("INVITE"), 1, QString(), FarSdp(farMedia.Port(), QStringLiteral("0"))).GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 100"));
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 180"));
  // The CANCEL carries the Call-ID and number of the INVITE and no To tag. Two answers follow, in
  // this order: 200 for the CANCEL itself and then 487 for the INVITE it stops. CSeqMethod tells
  // them apart.
  far.SendRaw(FarRequest(QStringLiteral("CANCEL"), 1, QString()).GetUtf8Text());
  const TSipMsg ok = Parse(NextSip());
  EXPECT_EQ(ok.StatusCode, 200);
  EXPECT_EQ(ok.CSeqMethod, QStringLiteral("CANCEL"));
  // The INVITE itself is answered as cancelled, with the tag the call was given.
  const TSipMsg terminated = Parse(NextSip());
  EXPECT_EQ(terminated.StatusCode, 487);
  EXPECT_EQ(terminated.CSeqMethod, QStringLiteral("INVITE"));
  EXPECT_TRUE(terminated.GetHeaderValue(QStringLiteral("To")).endsWith(QStringLiteral(";tag=") + agent.FromTag()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  // A caller who gives up is no error of the call, so the code is 0. The cancelling shows in the
  // status text instead.
  EXPECT_EQ(finished.front().first, 0);
  EXPECT_EQ(agent.Telephony().State(), tsCallEnd);
  EXPECT_EQ(statuses.back(), QStringLiteral("Отказ"));
}

TEST_F(TCallFixture, SecondIncomingCallRingsWithoutTakingTheDeviceAndWaits) {
  Register();
  far.SendRaw(FarRequest(QStringLiteral("INVITE"), 1, QString(), FarSdp(farMedia.Port(), QStringLiteral("0"))).GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 100"));
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 180"));
  TSipJobCallBase *first = agent.CurrentCall();
  ASSERT_NE(first, nullptr);
  // The second INVITE has the same caller, tag, number and branch as the first. The Call-ID alone
  // sets them apart, so the agent has to tell calls from each other by it.
  far.SendRaw(FarRequest(QStringLiteral("INVITE"), 1, QString(), FarSdp(farMedia.Port(), QStringLiteral("0")),
                         QStringLiteral("in-call-2@127.0.0.1"))
                  .GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 100"));
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 180"));
  EXPECT_EQ(agent.CurrentCall(), first);
  EXPECT_EQ(agent.JobCount(), 2);  // the ringing call and the waiting one
  EXPECT_EQ(agent.Telephony().WaitingCalls(), 1);
  EXPECT_EQ(agent.WaitingCallCount(), 1);
  // The waiting caller gives up: nothing is left waiting, so the waiting beeps stop.
  far.SendRaw(FarRequest(QStringLiteral("CANCEL"), 1, QString(), QString(), QStringLiteral("in-call-2@127.0.0.1"))
                  .GetUtf8Text());
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 200"));
  EXPECT_TRUE(NextSip().startsWith("SIP/2.0 487"));
  // The cancelled call leaves the job list some time after its 487 was sent, so the count is
  // awaited and not compared at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.JobCount() == 1; }, 3000));
  EXPECT_EQ(agent.Telephony().WaitingCalls(), 0);
  EXPECT_EQ(agent.CurrentCall(), first);
}

TEST_F(TCallFixture, ReferInsideACallIsRefusedAndTheCallHungUp) {
  TalkingOutgoingCall(QStringLiteral("2005"));
  TSipJobCallBase *call = agent.CurrentCall();
  TSipMsg refer;
  // The request is built by hand because FarRequest speaks as the caller of an incoming call. Here
  // the far end was called: its tag is far1 from the answer, it stands in From, and the Call-ID is
  // that of the agent's own call. With other values the REFER would not belong to this dialog.
  refer.StartLine = QStringLiteral("REFER sip:trader@127.0.0.1 SIP/2.0");
  refer.AddHeader(QStringLiteral("Via"), QStringLiteral("SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bKrefer1").arg(far.Port()));
  refer.AddHeader(QStringLiteral("From"), QStringLiteral("<sip:2005@127.0.0.1>;tag=far1"));
  refer.AddHeader(QStringLiteral("To"), QStringLiteral("<sip:trader@127.0.0.1>;tag=") + agent.FromTag());
  refer.AddHeader(QStringLiteral("Call-ID"), call->CallID);
  refer.AddHeader(QStringLiteral("CSeq"), QStringLiteral("2 REFER"));
  refer.AddHeader(QStringLiteral("Refer-To"), QStringLiteral("<sip:2999@127.0.0.1>"));
  far.SendRaw(refer.GetUtf8Text());
  const TSipMsg refused = Parse(NextSip());
  EXPECT_EQ(refused.StatusCode, 488);
  EXPECT_EQ(refused.CSeqMethod, QStringLiteral("REFER"));
  // The far end sends no BYE. The agent ends the call on its own after the refusal, which is why
  // the call counts as hung up locally.
  EXPECT_TRUE(NextSip().startsWith("BYE sip:2005@127.0.0.1"));
  EXPECT_TRUE(call->HungUpLocally);
}

// Packets are handed straight to the media of a running call, without the socket. The far socket
// sends nothing in this test, so the sequence state depends on the table alone.
TEST_F(TCallFixture, ReceivedPacketsAreCheckedOneByOne) {
  TalkingOutgoingCall(QStringLiteral("2004"));
  auto &media = dynamic_cast<TVisualInOut &>(agent.CurrentCall()->Media());
  ASSERT_EQ(media.PayloadType(), 0);
  const QByteArray voice(160, 0x11);
  // The first byte holds the version in its top two bits, then the padding and extension bits and
  // the CSRC count. 0x80 is version 2 and 0x40 version 1. 0x81 announces one CSRC of 4 bytes, 0x8F
  // fifteen, or 60 bytes, where 8 follow. 0xA0 says that the last byte gives the padding length,
  // here 200 in a payload of 4. 0x90 announces an extension counted in words of 4 bytes: 0001
  // skips 4, and 7fff reaches far beyond the packet.
  const struct {
    const char *what;
    QByteArray packet;
    bool decoded;
  } cases[] = {
      {"eleven bytes", QByteArray(11, static_cast<char>(0x80)), false},
      {"version 1", Rtp(0x40, 0, 1000, voice), false},
      {"other payload type", Rtp(0x80, 8, 1000, voice), false},
      {"first good packet", Rtp(0x80, 0, 1000, voice), true},
      {"repeated number", Rtp(0x80, 0, 1000, voice), false},
      {"late by 100", Rtp(0x80, 0, 900, voice), false},
      {"after a gap", Rtp(0x80, 0, 1004, voice), true},
      {"numbering restarted", Rtp(0x80, 0, 500, voice), true},
      {"marker and a CSRC", Rtp(0x81, 0x80, 501, QByteArray(4, 0) + voice), true},
      {"CSRC list beyond the packet", Rtp(0x8F, 0, 502, QByteArray(8, 0)), false},
      {"padding longer than the payload", Rtp(0xA0, 0, 503, QByteArray(3, 0) + QByteArray(1, static_cast<char>(200))), false},
      {"extension longer than the packet", Rtp(0x90, 0, 504, QByteArray::fromHex("bede7fff") + voice), false},
      {"extension skipped", Rtp(0x90, 0, 505, QByteArray::fromHex("bede0001") + QByteArray(4, 0) + voice), true},
  };
  // The order of the table matters, as the media remembers the numbering. After 1000, a second
  // 1000 is a repeat and 900 is 100 behind, so both are refused. 1004 passes with a gap. 500 is
  // 504 behind, too far to be a late packet, and is taken as a new start, so the later rows count
  // on from 501. A row moved or inserted can change the result of those after it.
  for (const auto &c : cases) {
    EXPECT_EQ(media.ReceivePacket(reinterpret_cast<const unsigned char *>(c.packet.constData()),
                                  static_cast<int>(c.packet.size())),
              c.decoded)
        << c.what;
  }
}

// An incoming call as a proxy hands it on: two Vias, a Record-Route, the caller's Contact,
// an offer of static types without rtpmap lines, and the INVITE repeated.
TEST_F(TCallFixture, IncomingCallThroughAProxyKeepsItsViasOneTagAndTheRoute) {
  Register();
  // Written as raw text because FarRequest makes a single Via and no route. The proxy's Via stands
  // on top, with the far socket's port, and below it is the phone's own at 5999, where nothing
  // listens in this test. The answers can thus be received here only by way of the proxy.
  const QByteArray invite =
      QStringLiteral("INVITE sip:trader@127.0.0.1 SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bKproxy1\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKphone1;rport=5999\r\n"
                     "Record-Route: <sip:127.0.0.1:%1;lr>\r\n"
                     "From: <sip:3001@127.0.0.1>;tag=caller1\r\n"
                     "To: <sip:trader@127.0.0.1>\r\n"
                     "Call-ID: proxied-1\r\n"
                     "CSeq: 7 INVITE\r\n"
                     "Contact: <sip:3001@127.0.0.1:5999>\r\n"
                     "Content-Type: application/sdp\r\n\r\n"
                     "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=audio %2 RTP/AVP 0 8\r\n")
          .arg(far.Port())
          .arg(farMedia.Port())
          .toUtf8();
  const QStringList vias{QStringLiteral("SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bKproxy1").arg(far.Port()),
                         QStringLiteral("SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKphone1;rport=5999")};
  const QStringList routes{QStringLiteral("<sip:127.0.0.1:%1;lr>").arg(far.Port())};
  far.SendRaw(invite);
  const TSipMsg trying = Parse(NextSip());
  ASSERT_EQ(trying.StatusCode, 100);
  // The whole list is compared, in order: on the way back each hop takes off its own Via and
  // forwards by the next one, so a missing or swapped line would strand the answer.
  EXPECT_EQ(trying.HeaderValues(QStringLiteral("Via")), vias);
  const QByteArray ringingBytes = NextSip();
  const TSipMsg ringing = Parse(ringingBytes);
  ASSERT_EQ(ringing.StatusCode, 180);
  EXPECT_EQ(ringing.HeaderValues(QStringLiteral("Via")), vias);
  EXPECT_EQ(ringing.HeaderValues(QStringLiteral("Record-Route")), routes);
  const QString to = ringing.GetHeaderValue(QStringLiteral("To"));
  ASSERT_TRUE(to.contains(QLatin1String(";tag=")));

  // The caller did not hear us: the same ringing again.
  far.SendRaw(invite);
  // Equal bytes mean an equal To tag as well. A new tag for a repeated INVITE would look to the
  // caller like a second phone answering.
  EXPECT_EQ(NextSip(), ringingBytes);
  auto *call = dynamic_cast<TSipJobCallIn *>(agent.CurrentCall());
  ASSERT_NE(call, nullptr);
  call->Answer();
  const TSipMsg ok = Parse(NextSip());
  ASSERT_EQ(ok.StatusCode, 200);
  // Ringing and answer must carry the same tag, or the caller would see two dialogs. The repeated
  // INVITE after the answer is checked for the same tag.
  EXPECT_EQ(ok.GetHeaderValue(QStringLiteral("To")), to);
  EXPECT_EQ(ok.HeaderValues(QStringLiteral("Via")), vias);
  EXPECT_EQ(ok.HeaderValues(QStringLiteral("Record-Route")), routes);
  // The answer names the format it sends.
  EXPECT_TRUE(ok.Body().contains(QLatin1String("\r\nm=audio ")));
  EXPECT_TRUE(ok.Body().contains(QLatin1String(" RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n"))) << ok.Body().toStdString();
  far.SendRaw(invite);
  EXPECT_EQ(Parse(NextSip()).GetHeaderValue(QStringLiteral("To")), to);
  // The ACK carries number 7, that of the INVITE it confirms, and our tag cut out of the To value
  // of the ringing.
  TSipMsg ack = FarRequest(QStringLiteral("ACK"), 7, TagOfTo(to), QString(), QStringLiteral("proxied-1"));
  far.SendRaw(ack.GetUtf8Text());

  // Our BYE goes to the caller's Contact through the proxy that stayed on the way.
  call->Hangup();
  const TSipMsg bye = Parse(NextSip());
  // The address comes from the caller's Contact, port 5999, and not from its From. The datagram
  // still arrives at the far socket, since the route recorded by the proxy decides where it is
  // sent.
  EXPECT_EQ(bye.StartLine, QStringLiteral("BYE sip:3001@127.0.0.1:5999 SIP/2.0"));
  EXPECT_EQ(bye.HeaderValues(QStringLiteral("Route")), routes);
  EXPECT_EQ(bye.GetHeaderValue(QStringLiteral("To")), QStringLiteral("<sip:3001@127.0.0.1>;tag=caller1"));
  // In our own request the sides change places: the To value of our answers, tag included, becomes
  // From.
  EXPECT_EQ(bye.GetHeaderValue(QStringLiteral("From")), to);
  EXPECT_TRUE(ExtractBranch(bye.GetHeaderValue(QStringLiteral("Via"))).startsWith(QLatin1String("z9hG4bK")));
  Answer(bye.GetUtf8Text(), 200, QStringLiteral("OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));

  // The next call of ours numbers its requests on its own, whatever we answered before.
  agent.Telephony().SetState(tsReady);
  agent.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  const QByteArray next = NextSip();
  // The incoming call used number 7, but that is the caller's counter. Ours starts at 1 for the
  // new call, and the ACK takes over the INVITE's number without using one up, so the BYE below is
  // 2.
  EXPECT_EQ(Parse(next).GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 INVITE"));
  Answer(next, 200, QStringLiteral("OK"), FarSdp(farMedia.Port(), QStringLiteral("0")));
  EXPECT_TRUE(NextSip().startsWith("ACK "));
  agent.CurrentCall()->Hangup();
  EXPECT_EQ(Parse(NextSip()).GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("2 BYE"));
}

// A call the proxy challenges: the INVITE is acknowledged and repeated with credentials
// as a new transaction of the same dialog, and the dialog then follows the far phone's
// Contact and the proxy's Record-Route.
TEST_F(TCallFixture, ChallengedInviteIsRepeatedAndTheDialogFollowsContactAndRoute) {
  // The password is needed to answer the challenge. The registration that follows is accepted
  // without one, so the first challenge the agent meets is that of the INVITE.
  agent.Password = QStringLiteral("secret");
  Register();
  agent.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  const QByteArray first = NextSip();
  const TSipMsg invite1 = Parse(first);
  EXPECT_EQ(invite1.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 INVITE"));
  Answer(first, 407, QStringLiteral("Proxy Authentication Required"), QString(),
         {QStringLiteral("Proxy-Authenticate: Digest realm=\"127.0.0.1\", nonce=\"n1\"")});
  // The 407 is a refusal like any other and gets its ACK in the first INVITE's transaction before
  // the second INVITE goes out.
  const TSipMsg refusalAck = Parse(NextSip());
  ASSERT_EQ(refusalAck.StartLine, QStringLiteral("ACK sip:2001@127.0.0.1 SIP/2.0"));
  EXPECT_EQ(refusalAck.GetHeaderValue(QStringLiteral("Via")), invite1.GetHeaderValue(QStringLiteral("Via")));
  EXPECT_EQ(refusalAck.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("1 ACK"));
  EXPECT_TRUE(refusalAck.GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=far1")));

  const QByteArray second = NextSip();
  const TSipMsg invite2 = Parse(second);
  ASSERT_TRUE(invite2.StartLine.startsWith(QLatin1String("INVITE "))) << second.constData();
  // The tag far1 of the refusal must not be carried over: a refused INVITE sets up no dialog, so
  // the repeat goes out with an untagged To. Call-ID stays, while number and branch are new.
  EXPECT_EQ(invite2.GetHeaderValue(QStringLiteral("To")), invite1.GetHeaderValue(QStringLiteral("To")));
  EXPECT_EQ(invite2.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("2 INVITE"));
  EXPECT_EQ(invite2.GetHeaderValue(QStringLiteral("Call-ID")), invite1.GetHeaderValue(QStringLiteral("Call-ID")));
  const QString branch2 = ExtractBranch(invite2.GetHeaderValue(QStringLiteral("Via")));
  EXPECT_NE(branch2, ExtractBranch(invite1.GetHeaderValue(QStringLiteral("Via"))));
  EXPECT_TRUE(branch2.startsWith(QLatin1String("z9hG4bK")));
  EXPECT_TRUE(invite2.GetHeaderValue(QStringLiteral("Proxy-Authorization")).startsWith(QLatin1String("Digest ")));

  // Both headers are sent with the 200 and left out of the ringing, so the agent has to take the
  // dialog's target and route from the final answer. The parameters transport=udp and ftag=x show
  // that the values are used whole.
  const QStringList answerHeaders{QStringLiteral("Contact: <sip:2001@127.0.0.1:6001;transport=udp>"),
                                  QStringLiteral("Record-Route: <sip:127.0.0.1:%1;lr;ftag=x>").arg(far.Port())};
  Answer(second, 180, QStringLiteral("Ringing"));
  Answer(second, 200, QStringLiteral("OK"), FarSdp(farMedia.Port(), QStringLiteral("0")), answerHeaders);
  const QByteArray ackBytes = NextSip();
  const TSipMsg ack = Parse(ackBytes);
  EXPECT_EQ(ack.StartLine, QStringLiteral("ACK sip:2001@127.0.0.1:6001;transport=udp SIP/2.0"));
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("Route")), QStringLiteral("<sip:127.0.0.1:%1;lr;ftag=x>").arg(far.Port()));
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("2 ACK"));
  EXPECT_NE(ExtractBranch(ack.GetHeaderValue(QStringLiteral("Via"))), branch2);
  // The ACK cannot be challenged itself, so it carries the credentials of the INVITE it confirms.
  EXPECT_EQ(ack.GetHeaderValue(QStringLiteral("Proxy-Authorization")),
            invite2.GetHeaderValue(QStringLiteral("Proxy-Authorization")));
  // A repeated answer gets the same ACK.
  Answer(second, 200, QStringLiteral("OK"), FarSdp(farMedia.Port(), QStringLiteral("0")), answerHeaders);
  EXPECT_EQ(NextSip(), ackBytes);

  agent.CurrentCall()->Hangup();
  const TSipMsg bye = Parse(NextSip());
  EXPECT_EQ(bye.StartLine, QStringLiteral("BYE sip:2001@127.0.0.1:6001;transport=udp SIP/2.0"));
  EXPECT_EQ(bye.GetHeaderValue(QStringLiteral("Route")), ack.GetHeaderValue(QStringLiteral("Route")));
  // Numbers 1 and 2 went to the two INVITEs, and both ACKs reused them, so the BYE gets 3.
  EXPECT_EQ(bye.GetHeaderValue(QStringLiteral("CSeq")), QStringLiteral("3 BYE"));
  EXPECT_TRUE(bye.GetHeaderValue(QStringLiteral("To")).endsWith(QLatin1String(";tag=far1")));
  Answer(bye.GetUtf8Text(), 200, QStringLiteral("OK"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 3000));
  EXPECT_EQ(finished.front().first, 0);
}

// With no sound device that opens, the call goes on, on the null device, and says so.
TEST_F(TCallFixture, CallWithoutAnySoundDeviceGoesOnWithoutSound) {
  // Put in place before the call is placed, so the media finds no device when it starts. As a
  // local it is destroyed at the end of the test, before the fixture's own override.
  const TWaveSystemOverride none(std::make_unique<TNoSoundDevices>());
  TalkingOutgoingCall(QStringLiteral("2008"));
  TSipJobCallBase *call = agent.CurrentCall();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->State(), tsTalking);
  EXPECT_EQ(call->StatusText(), TVisualInOut::kNoDeviceNote);
  // The null microphone still paces our packets.
  const QByteArray packet = farMedia.Receive();
  EXPECT_EQ(packet.size(), 12 + 160);
  call->Hangup();
  EXPECT_TRUE(NextSip().startsWith("BYE "));
}

// A far end that floods the call faster than real time: the playback queue stays within
// its bound (the oldest sound goes), so the memory held stays flat and the delay short.
TEST_F(TCallFixture, FloodOfReceivedSoundIsBoundedAndCounted) {
  // The call is set up before the first memory reading, so that what the setup allocates does not
  // count as growth.
  const std::uint16_t agentPort = TalkingOutgoingCall(QStringLiteral("2009"));
  auto &media = dynamic_cast<TVisualInOut &>(agent.CurrentCall()->Media());
  const QByteArray second(8000, static_cast<char>(0x80));  // one second of G.711 a packet
  const std::int64_t before = HeldMemoryBytes();
  constexpr int kPackets = 2000;  // 2000 s of sound, 32 MB once decoded
  for (int sent = 0; sent < kPackets; ++sent) {
    farMedia.SendTo(agentPort, Rtp(0x80, 0, static_cast<std::uint16_t>(sent + 1), second));
    // Paced by what the call took, so that the socket's buffer drops nothing.
    if (sent % 8 == 7) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return media.DecodedPackets() >= sent + 1; }, 10000)) << sent;
    }
  }
  const std::int64_t after = HeldMemoryBytes();
  // Keeping the whole sound would take 2000 times 16000 bytes, or 32000000, about four times the
  // growth allowed here.
  EXPECT_LT(after - before, 8 * 1024 * 1024) << "held " << (after - before) / 1024 << " KiB more";
  // One packet decodes to 16000 bytes. More than 1990 times 16000, or 31840000 bytes, must have
  // been counted as dropped, which leaves less than ten seconds of sound played or still queued.
  EXPECT_GT(media.DroppedPlayBytes(), std::int64_t{kPackets - 10} * 16000);
}

TEST(SipCallDigits, InfoBodiesOfTheKeys) {
  // Digits stand for themselves, and the other keys continue the count after 9: "*" is 10, "#" is
  // 11, and the letters run from A as 12 to D as 15.
  const struct {
    QChar key;
    const char *body;
  } cases[] = {{u'*', "10"}, {u'#', "11"}, {u'A', "12"}, {u'D', "15"}, {u'7', "7"}};
  for (const auto &c : cases) EXPECT_EQ(TSipJobCallBase::DtmfBody(c.key), QString::fromLatin1(c.body)) << c.body;
}

TEST(SipCallDigits, HoldAndTransferStatesOfTheKeyedCodes) {
  // Both results are worked out from the keyed text alone. A pair "##" turns hold from 1 to 0 and
  // a second pair turns it back: "" gives 1, "##" gives 0, "####" gives 1. Digits after the pair
  // change nothing, but a single "#" after them takes transfer from 1 to 0, as in "##1#9". In
  // "#1#" the two signs are apart and make no pair. "*12" gives -1 for both, until a later "*##"
  // leads to the same result as "##".
  const struct {
    const char *digits;
    int hold;
    int transfer;
  } cases[] = {
      {"", 1, -1},       {"##", 0, 1},        {"####", 1, -1},   {"##123", 0, 1},
      {"##1#9", 0, 0},   {"*12", -1, -1},     {"*12*##", 0, 1},  {"#1#", 1, -1},
  };
  for (const auto &c : cases) {
    const QString digits = QString::fromLatin1(c.digits);
    EXPECT_EQ(TSipJobCallBase::HoldStateOf(digits), c.hold) << c.digits;
    EXPECT_EQ(TSipJobCallBase::TransferStateOf(digits), c.transfer) << c.digits;
  }
}
