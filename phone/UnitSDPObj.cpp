#include "phone/UnitSDPObj.h"

#include "core/base/Exception.h"
#include "phone/UnitSipMsg.h"
#include "phone/UnitSipStrings.h"

#include <QRegularExpression>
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
int ReadNumber(const QString &word, int low, int high, const char *what) {
  bool ok = false;
  const int value = word.toInt(&ok);
  if (!ok || value < low || value > high) {
    throw Exception(QStringLiteral("Неверное описание сеанса (SDP): %1 \"%2\"")
                        .arg(QString::fromUtf8(what), word.left(32)));
  }
  return value;
}

// Origin numbers are unsigned 32-bit here; anything else reads as 0.
std::uint32_t ReadOriginNumber(const QString &word) {
  bool ok = false;
  const qulonglong value = word.toULongLong(&ok);
  return (ok && value <= 0xFFFFFFFFull) ? static_cast<std::uint32_t>(value) : 0u;
}

bool IsIlbc(const QString &name) {
  return name.startsWith(QStringLiteral("iLBC/"), Qt::CaseInsensitive);
}

// iLBC without a mode parameter runs 30 ms frames.
int IlbcMode(const QString &fmtp) {
  static const QRegularExpression mode(QStringLiteral("(?:^|[;\\s])mode\\s*=\\s*(\\d+)"));
  const QRegularExpressionMatch match = mode.match(fmtp);
  return match.hasMatch() ? match.captured(1).toInt() : 30;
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

void TSDPObj::ParseText(const QString &text) {
  Clear();
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  // Where the lines are: before any m= line (session level), in an audio section, or in
  // another media's section, whose attributes and address are not the audio stream's.
  enum class TSection { Session, Audio, Other } section = TSection::Session;
  bool audioAddress = false;  // the audio section gave its own c= line
  const QStringList lines = text.split(lineBreak);
  for (const QString &line : lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString key = equals < 0 ? line : line.left(equals);
    const QString rest = equals < 0 ? QString() : line.mid(equals + 1);
    if (key == QLatin1String("m")) {
      const QStringList words = rest.split(QLatin1Char(' '));
      if (words.at(0) != QLatin1String("audio")) {
        section = TSection::Other;
        continue;
      }
      section = TSection::Audio;
      if (words.size() < 2) continue;
      Port = ReadNumber(words.at(1), 0, 65535, "порт");
      if (words.size() < 3 || words.at(2) != QLatin1String("RTP/AVP")) continue;
      for (qsizetype i = 3; i < words.size(); ++i) {
        const int payloadType = ReadNumber(words.at(i), 0, 127, "тип данных");
        if (CodecCount() < kMaxCodecs) AddCodec(payloadType, 0, QString());
      }
    } else if (key == QLatin1String("a")) {
      if (section != TSection::Audio) continue;
      const bool rtpmap = rest.startsWith(QStringLiteral("rtpmap:"));
      const bool fmtp = rest.startsWith(QStringLiteral("fmtp:"));
      if (!rtpmap && !fmtp) continue;
      const QString value = rest.mid(rtpmap ? 7 : 5);
      const qsizetype blank = value.indexOf(QLatin1Char(' '));
      const int payloadType =
          ReadNumber(blank < 0 ? value : value.left(blank), 0, 127, "тип данных");
      if (TSDPCodec *codec = FindCodecMutable(payloadType)) {
        (rtpmap ? codec->Name : codec->Fmtp) = blank < 0 ? QString() : value.mid(blank + 1);
      }
    } else if (key == QLatin1String("c")) {
      if (section == TSection::Other || (section == TSection::Session && audioAddress)) continue;
      if (section == TSection::Audio) audioAddress = true;
      Address = GetWord(3, rest);
    } else if (key == QLatin1String("o")) {
      const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (words.size() > 0) UserName = words.at(0);
      if (words.size() > 1) SessionID = ReadOriginNumber(words.at(1));
      if (words.size() > 2) Version = ReadOriginNumber(words.at(2));
      if (words.size() > 4 && words.at(4) == QLatin1String("IP4") && !audioAddress) {
        Address = words.mid(5).join(QLatin1Char(' '));
      }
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
