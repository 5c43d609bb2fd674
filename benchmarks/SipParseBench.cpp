// Parse time of a typical incoming INVITE with its SDP body, as the SIP socket's receive
// thread does it for every datagram, beside libosip2 reading the same bytes.
// Target: the message with its description in at most 0.8 x libosip2's time.
#include "benchmarks/SideBySide.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipMsg.h"

#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kTurn = 200;  // parses a timed turn

const QByteArray kInvite =
    "INVITE sip:1002@127.0.0.1:5063 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bK-2915-1-0;rport\r\n"
    "Max-Forwards: 70\r\n"
    "From: \"Иван Петров\" <sip:1001@127.0.0.1>;tag=2915SIPpTag001\r\n"
    "To: <sip:1002@127.0.0.1>\r\n"
    "Call-ID: 1-2915@127.0.0.1\r\n"
    "CSeq: 1 INVITE\r\n"
    "Contact: <sip:1001@127.0.0.1:5061>\r\n"
    "Allow: INVITE, ACK, CANCEL, BYE, INFO, OPTIONS\r\n"
    "User-Agent: sipp\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 192\r\n"
    "\r\n"
    "v=0\r\n"
    "o=user1 53655765 2353687637 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 6000 RTP/AVP 0 8 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n";

// libosip2, the anchor: its message parser and its SDP parser on the same bytes.
struct TOsip {
  TOsip() { parser_init(); }
  // The CSeq number, or with the description the RTP port: what the bench reads back.
  int ParseInvite(bool withSdp) const {
    osip_message_t *message = nullptr;
    osip_message_init(&message);
    int read = -1;
    if (osip_message_parse(message, kInvite.constData(), std::size_t(kInvite.size())) == 0) {
      osip_body_t *body = nullptr;
      if (!withSdp) {
        const osip_cseq_t *cseq = osip_message_get_cseq(message);
        read = cseq && cseq->number ? std::atoi(cseq->number) : -1;
      } else if (osip_message_get_body(message, 0, &body) >= 0 && body) {
        read = ParseSdp(body->body);
      }
    }
    osip_message_free(message);
    return read;
  }
  static int ParseSdp(const char *text) {
    sdp_message_t *sdp = nullptr;
    sdp_message_init(&sdp);
    int port = -1;
    if (sdp_message_parse(sdp, text) == 0) {
      const char *m = sdp_message_m_port_get(sdp, 0);
      port = m ? std::atoi(m) : -1;
    }
    sdp_message_free(sdp);
    return port;
  }
};

const TOsip &Osip() {
  static const TOsip osip;
  return osip;
}

// Both sides in turns; each gives back what it read (the CSeq number, the RTP port),
// which must be what the message holds.
// goal 0: a step of the whole, shown for scale.
template <class Anchor, class Program>
void AgainstLibosip(benchmark::State &state, Anchor &&anchor, Program &&program, int expected,
                    double goal = 0.8) {
  int anchorRead = 0, programRead = 0;
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, goal};
  bench::RunSideBySide(
      state, figures,
      [&] {
        anchorRead = anchor();
        benchmark::DoNotOptimize(anchorRead);
      },
      [&] {
        programRead = program();
        benchmark::DoNotOptimize(programRead);
      },
      kTurn);
  if (anchorRead != expected || programRead != expected) state.SkipWithError("not parsed");
  figures.Report(state, "us", 1e3);
}

// The receive thread's parse of the message alone.
void SipParseInviteVsLibosip(benchmark::State &state) {
  AgainstLibosip(
      state, [] { return Osip().ParseInvite(false); },
      [] {
        TSipMsg msg;
        msg.ParseUtf8(kInvite);
        return int(msg.CSeqNumber);
      },
      1);
}

// The message and its description, as an incoming call is read.
void SipParseInviteWithSdpVsLibosip(benchmark::State &state) {
  AgainstLibosip(
      state, [] { return Osip().ParseInvite(true); },
      [] {
        TSipMsg msg;
        msg.ParseUtf8(kInvite);
        TSDPObj sdp;
        sdp.ParseMsgSDP(msg);
        return int(sdp.Port);
      },
      6000);
}

// The description alone, from the body the message parse gave: the step the whole
// message's figure holds.
void SdpParseVsLibosip(benchmark::State &state) {
  TSipMsg msg;
  msg.ParseUtf8(kInvite);
  const QByteArray body = msg.Body().toUtf8();
  AgainstLibosip(
      state, [&] { return TOsip::ParseSdp(body.constData()); },
      [&] {
        TSDPObj sdp;
        sdp.ParseMsgSDP(msg);
        return int(sdp.Port);
      },
      6000, 0.0);
}

}  // namespace

BENCHMARK(SipParseInviteVsLibosip)->Iterations(201)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SipParseInviteWithSdpVsLibosip)->Iterations(201)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SdpParseVsLibosip)->Iterations(201)->UseManualTime()->Unit(benchmark::kMicrosecond);
