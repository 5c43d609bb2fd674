// libFuzzer entry for the readers of received SIP datagrams and their SDP bodies: any
// input parses within the bounds, renders back to the same body, and an SDP either reads
// or raises the program's exception.
#include "core/base/Exception.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipMsg.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace {

void ReadSdp(const QString &text) {
  TSDPObj remote;
  try {
    remote.ParseText(text);
  } catch (const Exception &) {
  }
  FuzzCheck(remote.CodecCount() <= TSDPObj::kMaxCodecs, "codec count bounded");
  TSDPObj local;
  local.AddCodec(18, 1, QStringLiteral("G729a/8000"));
  local.AddCodec(98, 2, QStringLiteral("iLBC/8000"));
  local.AddCodec(8, 3, QStringLiteral("PCMA/8000/1"));
  local.AddCodec(0, 4, QStringLiteral("PCMU/8000/1"));
  local.Negotiate(remote);
  FuzzCheck(local.CodecCount() <= remote.CodecCount(), "negotiation keeps only offered codecs");
  local.GetText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray wire = FuzzBytes(data, size);
  TSipMsg msg;
  msg.ParseUtf8(wire);
  FuzzCheck(msg.HeaderCount() <= TSipMsg::kMaxHeaders, "header count bounded");
  // Each received byte decodes to at most one UTF-16 unit.
  FuzzCheck(msg.Body().size() <= wire.size(), "body within the datagram");
  if (!msg.StartLine.isEmpty()) {
    TSipMsg again;
    again.ParseUtf8(msg.GetUtf8Text());
    FuzzCheck(again.Body() == msg.Body(), "rendered body reads back the same");
  }
  ReadSdp(msg.Body());
  ReadSdp(QString::fromUtf8(wire));
  return 0;
}
