#include "phone/UnitSDPObj.h"

#include "core/base/Exception.h"
#include "phone/UnitSipMsg.h"

#include <QStringList>
#include <QStringView>

#include <ctime>
#include <utility>

namespace {

std::uint32_t MillisecondsSinceStart() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// A number of the description that must read and lie in [low, high].
int ReadNumber(QStringView word, int low, int high, const char *what) {
  bool ok = false;
  const int value = word.toInt(&ok);
  if (!ok || value < low || value > high) {
    throw Exception(QStringLiteral("Неверное описание сеанса (SDP): %1 \"%2\"")
                        .arg(QString::fromUtf8(what), word.left(32).toString()));
  }
  return value;
}

// Origin numbers are unsigned 32-bit here; anything else reads as 0.
std::uint32_t ReadOriginNumber(QStringView word) {
  bool ok = false;
  const qulonglong value = word.toULongLong(&ok);
  return (ok && value <= 0xFFFFFFFFull) ? static_cast<std::uint32_t>(value) : 0u;
}

// Lines end at CR LF, at a lone CR and at a lone LF. Empty at the end of the text.
QStringView NextLine(QStringView text, qsizetype &at) {
  const qsizetype begin = at;
  while (at < text.size() && text[at] != u'\r' && text[at] != u'\n') ++at;
  const QStringView line = text.sliced(begin, at - begin);
  if (at < text.size()) {
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
    ++at;
  }
  return line;
}

bool IsIlbc(const QString &name) {
  return name.startsWith(QStringLiteral("iLBC/"), Qt::CaseInsensitive);
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// iLBC without a mode parameter runs 30 ms frames. The parameter is "mode", at the start
// or after ";" or a blank, then "=" with blanks allowed around it and the digits.
int IlbcMode(const QString &fmtp) {
  const QStringView text(fmtp);
  for (qsizetype at = text.indexOf(u"mode"); at >= 0; at = text.indexOf(u"mode", at + 1)) {
    if (at > 0 && text[at - 1] != u';' && !IsSpace(text[at - 1])) continue;
    qsizetype i = at + 4;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != u'=') continue;
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    const qsizetype digits = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i > digits) return text.sliced(digits, i - digits).toInt();
  }
  return 30;
}

// "PCMU/8000" and "pcmu/8000/1" name the same stream.
bool SameEncoding(const TSDPCodec &a, const TSDPCodec &b) {
  auto parts = [](const QString &name) {
    QStringList list = name.trimmed().split(QLatin1Char('/'));
    while (list.size() < 3) list.append(list.size() == 2 ? QStringLiteral("1") : QString());
    return list;
  };
  const QStringList left = parts(a.Name);
  const QStringList right = parts(b.Name);
  if (left.at(0).isEmpty() || left.at(0).compare(right.at(0), Qt::CaseInsensitive) != 0) return false;
  if (left.at(1) != right.at(1) || left.at(2) != right.at(2)) return false;
  return !IsIlbc(a.Name) || IlbcMode(a.Fmtp) == IlbcMode(b.Fmtp);
}

}  // namespace

TSDPObj::TSDPObj() : SessionID(MillisecondsSinceStart()), Version(SessionID) {}

void TSDPObj::AddCodec(int payloadType, int index, const QString &name) {
  codecs_.push_back(TSDPCodec{payloadType, index, name, QString()});
}

const TSDPCodec *TSDPObj::FindCodec(int payloadType) const {
  for (const TSDPCodec &codec : codecs_) {
    if (codec.PayloadType == payloadType) return &codec;
  }
  return nullptr;
}

TSDPCodec *TSDPObj::FindCodecMutable(int payloadType) {
  return const_cast<TSDPCodec *>(FindCodec(payloadType));
}

int TSDPObj::FirstPayloadType() const { return codecs_.empty() ? -1 : codecs_.front().PayloadType; }

void TSDPObj::Clear() {
  codecs_.clear();
  Port = 0;
  SessionID = 0;
  Version = 0;
  Address.clear();
  UserName.clear();
}

QString TSDPObj::GetText() {
  if (UserName.isEmpty()) UserName = QStringLiteral("-");
  UserName.replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString crlf = QStringLiteral("\r\n");
  QString text = QStringLiteral("v=0") + crlf;
  text += QStringLiteral("o=%1 %2 %3 IN IP4 %4").arg(UserName).arg(SessionID).arg(Version).arg(Address) + crlf;
  text += QStringLiteral("s=SIP Call") + crlf;
  text += QStringLiteral("c=IN IP4 ") + Address + crlf;
  text += QStringLiteral("t=0 0") + crlf;
  text += QStringLiteral("m=audio ") + QString::number(Port) + QStringLiteral(" RTP/AVP");
  for (const TSDPCodec &codec : codecs_) {
    if (!codec.Name.isEmpty()) text += QLatin1Char(' ') + QString::number(codec.PayloadType);
  }
  text += crlf;
  for (const TSDPCodec &codec : codecs_) {
    if (codec.Name.isEmpty()) continue;
    text += QStringLiteral("a=rtpmap:%1 %2").arg(codec.PayloadType).arg(codec.Name) + crlf;
    // Only the 30 ms frames are spoken, whatever payload type the offer gave iLBC.
    if (IsIlbc(codec.Name)) text += QStringLiteral("a=fmtp:%1 mode=30").arg(codec.PayloadType) + crlf;
  }
  // RTCP, by convention, takes the port above the RTP port.
  text += QStringLiteral("a=rtcp:") + QString::number(Port + 1) + crlf;
  text += QStringLiteral("a=direction:both") + crlf;
  text += QStringLiteral("a=sendrecv") + crlf;
  ++Version;
  return text;
}

// Every piece is a view into the text: a body is read once, without a copy of each line.
void TSDPObj::ParseText(const QString &text) {
  Clear();
  // Where the lines are: before any m= line (session level), in an audio section, or in
  // another media's section, whose attributes and address are not the audio stream's.
  enum class TSection { Session, Audio, Other } section = TSection::Session;
  bool audioAddress = false;  // the audio section gave its own c= line
  const QStringView body(text);
  qsizetype at = 0;
  while (at < body.size()) {
    const QStringView line = NextLine(body, at);
    const qsizetype equals = line.indexOf(u'=');
    const QStringView key = equals < 0 ? line : line.first(equals);
    const QStringView rest = equals < 0 ? QStringView() : line.sliced(equals + 1);
    if (key == u"m") {
      const qsizetype blank = rest.indexOf(u' ');
      section = (blank < 0 ? rest : rest.first(blank)) == u"audio" ? TSection::Audio : TSection::Other;
      if (section == TSection::Other) continue;
      // Split at each blank: two blanks in a row make an empty word, no number.
      int index = 0;
      for (const QStringView word : rest.tokenize(u' ')) {
        if (index == 1) {
          Port = ReadNumber(word, 0, 65535, "порт");
        } else if (index == 2 && word != u"RTP/AVP") {
          break;
        } else if (index > 2) {
          const int payloadType = ReadNumber(word, 0, 127, "тип данных");
          if (CodecCount() < kMaxCodecs) AddCodec(payloadType, 0, QString());
        }
        ++index;
      }
    } else if (key == u"a") {
      if (section != TSection::Audio) continue;
      const bool rtpmap = rest.startsWith(u"rtpmap:");
      const bool fmtp = rest.startsWith(u"fmtp:");
      if (!rtpmap && !fmtp) continue;
      const QStringView value = rest.sliced(rtpmap ? 7 : 5);
      const qsizetype blank = value.indexOf(u' ');
      const int payloadType = ReadNumber(blank < 0 ? value : value.first(blank), 0, 127, "тип данных");
      if (TSDPCodec *codec = FindCodecMutable(payloadType)) {
        (rtpmap ? codec->Name : codec->Fmtp) = blank < 0 ? QString() : value.sliced(blank + 1).toString();
      }
    } else if (key == u"c") {
      if (section == TSection::Other || (section == TSection::Session && audioAddress)) continue;
      if (section == TSection::Audio) audioAddress = true;
      // "IN IP4 address": the third word.
      Address.clear();
      int index = 0;
      for (const QStringView word : rest.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (++index == 3) {
          Address = word.toString();
          break;
        }
      }
    } else if (key == u"o") {
      // "user session version IN IP4 address"; an address of several words keeps them,
      // one blank apart.
      int index = 0;
      bool ip4 = false;
      QString address;
      for (const QStringView word : rest.tokenize(u' ', Qt::SkipEmptyParts)) {
        switch (index++) {
          case 0: UserName = word.toString(); break;
          case 1: SessionID = ReadOriginNumber(word); break;
          case 2: Version = ReadOriginNumber(word); break;
          case 3: break;
          case 4: ip4 = word == u"IP4"; break;
          default:
            if (!address.isEmpty()) address += u' ';
            address += word;
        }
      }
      if (ip4 && !audioAddress) Address = address;
    }
  }
}

void TSDPObj::ParseMsgSDP(const TSipMsg &message) { ParseText(message.Body()); }

void TSDPObj::Negotiate(const TSDPObj &remote) {
  std::vector<TSDPCodec> kept;
  for (const TSDPCodec &offered : remote.codecs_) {
    const TSDPCodec *common = nullptr;
    if (offered.PayloadType < kFirstDynamicPayloadType) {
      common = FindCodec(offered.PayloadType);
    } else {
      for (const TSDPCodec &own : codecs_) {
        if (own.PayloadType >= kFirstDynamicPayloadType && SameEncoding(own, offered)) {
          common = &own;
          break;
        }
      }
    }
    if (!common) continue;
    // A static type needs no rtpmap line in the offer, but the answer names its codec,
    // or the media line would list nothing.
    const QString &name = offered.Name.isEmpty() ? common->Name : offered.Name;
    kept.push_back(TSDPCodec{offered.PayloadType, 0, name, offered.Fmtp});
  }
  codecs_ = std::move(kept);
}

void AttachSDP(TSDPObj &description, TSipMsg &message) {
  message.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("application/sdp"));
  message.SetBody(description.GetText());
}
