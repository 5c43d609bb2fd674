// One SDP session description of a call's audio stream: where RTP goes, the origin
// fields and the codecs in order of preference, with the writer, the parser of the other
// side's body and the offer/answer reduction to the codecs both sides have.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TSipMsg;

struct TSDPCodec {
  int PayloadType = 0;
  int Index = 0;    // the controller's offer order; 0 for parsed or negotiated entries
  QString Name;     // the rtpmap encoding, "PCMU/8000/1"; empty: not written
  QString Fmtp;     // the parameters of its "a=fmtp:" line as received ("mode=30")
};

class TSDPObj {
 public:
  // A received description holding more codecs than this is cut to them.
  static constexpr int kMaxCodecs = 64;
  // Dynamic payload types name their codec only through rtpmap.
  static constexpr int kFirstDynamicPayloadType = 96;

  // Session id and version start at the milliseconds since system start.
  TSDPObj();

  std::int32_t Port = 0;  // the RTP port; RTCP is the one above it
  QString Address;        // connection address
  QString UserName;       // origin user; "-" once written empty
  std::uint32_t SessionID = 0;
  std::uint32_t Version = 0;

  void AddCodec(int payloadType, int index, const QString &name);
  int CodecCount() const { return static_cast<int>(codecs_.size()); }
  const TSDPCodec &Codec(int index) const { return codecs_.at(static_cast<std::size_t>(index)); }
  // The first entry of that payload type, or null; valid until the list changes.
  const TSDPCodec *FindCodec(int payloadType) const;
  int FirstPayloadType() const;

  void Clear();

  // The SDP text; the version rises by 1 after each call, so consecutive bodies of one
  // description are told apart.
  QString GetText();
  // Replace the content by what the text (or a message's body) holds. A port or payload
  // type that is not a number in range throws Exception and ends parsing; what was read
  // before stays.
  void ParseText(const QString &text);
  void ParseMsgSDP(const TSipMsg &message);

  // Keeps the codecs the remote side also has, in the remote order, each with the remote
  // payload type and name. Static payload types match by number; dynamic ones by their
  // rtpmap encoding and clock rate (and channels), iLBC also by its frame mode.
  void Negotiate(const TSDPObj &remote);

 private:
  TSDPCodec *FindCodecMutable(int payloadType);

  std::vector<TSDPCodec> codecs_;
};

// Content-Type "application/sdp" and the description's text as the message's body.
void AttachSDP(TSDPObj &description, TSipMsg &message);
