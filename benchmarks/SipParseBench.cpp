// Parse time of a typical incoming INVITE with its SDP body, as the SIP socket's receive
// thread does it for every datagram.
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipMsg.h"

#include <benchmark/benchmark.h>

namespace {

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

void SipParseInvite(benchmark::State &state) {
  for (auto _ : state) {
    TSipMsg msg;
    msg.ParseUtf8(kInvite);
    benchmark::DoNotOptimize(msg.CSeqNumber);
  }
}
BENCHMARK(SipParseInvite)->Unit(benchmark::kMicrosecond);

void SipParseInviteWithSdp(benchmark::State &state) {
  for (auto _ : state) {
    TSipMsg msg;
    msg.ParseUtf8(kInvite);
    TSDPObj sdp;
    sdp.ParseMsgSDP(msg);
    benchmark::DoNotOptimize(sdp.Port);
  }
}
BENCHMARK(SipParseInviteWithSdp)->Unit(benchmark::kMicrosecond);

}  // namespace
