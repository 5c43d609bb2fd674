// The voice codec registry keyed by RTP payload type: which codecs this machine can
// offer, the one codec open for a call, the PCM format of the audio devices and the level
// meter of the phone's meters. The registry owns the open codec. It knows no codec of its
// own: each codec unit exports a module record, and the module table lists them.
#pragma once

#include "phone/UnitCodecLibrary.h"
#include "phone/UnitWaveFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Receives decoded 16-bit PCM; called once per decoded block.
using TPlayHandler = std::function<void(const std::int16_t *samples, int byteCount)>;

// One codec. The base passes PCM through unchanged; the codecs of the registry derive.
class TCodec {
 public:
  TCodec() = default;
  virtual ~TCodec() = default;
  TCodec(const TCodec &) = delete;
  TCodec &operator=(const TCodec &) = delete;

  bool Opened() const { return opened_; }
  int FrameMs() const { return frameMs_; }
  int FrameBytes() const { return frameBytes_; }
  double Bitrate() const { return bitrate_; }  // nominal kbit/s

  virtual void Open();
  // Appends the payload of byteCount bytes of PCM to the stream.
  virtual void Encode(QByteArray &stream, const std::int16_t *samples, int byteCount);
  // Hands the PCM of a received payload to the handler; lossCount frames went missing
  // before it.
  virtual void Decode(const std::uint8_t *payload, int length, int lossCount,
                      const TPlayHandler &handler);
  virtual bool IsAvailable();

 protected:
  TCodec(int frameMs, int frameBytes, double bitrate)
      : frameMs_(frameMs), frameBytes_(frameBytes), bitrate_(bitrate) {}
  void SetOpened() { opened_ = true; }

 private:
  bool opened_ = false;
  int frameMs_ = 0;
  int frameBytes_ = 0;
  double bitrate_ = -1.0;
};

// One codec kind, as its unit exports it to the registry.
struct TCodecModule {
  int PayloadType;
  const char *Name;     // the status line's name ("g711u")
  const char *Library;  // the soname of the library it runs on; null when built in
  // A new codec of the kind; a library codec runs on the library at the place.
  std::unique_ptr<TCodec> (*Create)(const TCodecLibraryPlace &place);
};

// The modules of the program, in the order their payload types are looked up.
const std::vector<const TCodecModule *> &CodecModules();

// Where the library codecs are looked for, by module name.
struct TCodecPlaces {
  std::map<std::string, TCodecLibraryPlace> Libraries;
  // Every library module's own library, from the system's library folders.
  static TCodecPlaces System();
};

class TCodecs {
 public:
  // The payload types of the modules built in, for their callers.
  static constexpr int kPayloadPCMU = 0;
  static constexpr int kPayloadPCMA = 8;
  static constexpr int kPayloadG729 = 18;
  static constexpr int kPayloadIlbc = 98;

  explicit TCodecs(TCodecPlaces places = TCodecPlaces::System());
  ~TCodecs();
  TCodecs(const TCodecs &) = delete;
  TCodecs &operator=(const TCodecs &) = delete;

  // G.711 always; a library codec only when its library loads and has every entry point.
  bool IsAvailable(int payloadType) const;
  // Closes what is open, fills the format and opens the codec of the type; the name is
  // the one negotiated (dynamic types carry the far side's number). Throws Exception.
  void OpenCodec(int payloadType, const QString &name, TWaveFormatEx &format);
  void CloseCodec() noexcept;

  // The open codec's; Exception when none is open.
  void Encode(QByteArray &stream, const std::int16_t *samples, int byteCount);
  void Decode(const std::uint8_t *payload, int length, int lossCount,
              const TPlayHandler &handler);

  int PayloadType() const { return payloadType_; }  // -1 when none is open
  const QString &Name() const { return name_; }
  TCodec *Codec() const { return codec_.get(); }
  // The open codec's module name ("g711u", "g711a", "g729a", "ilbc"); empty when none is.
  QString CodecName() const;

  // False for a type that has no PCM format.
  static bool FillPCMFormat(int payloadType, TWaveFormatEx &format);
  // The meter's next level from the previous one and a block of PCM: a new mean above
  // the previous level shows at once, a lower one falls off gradually.
  static int LevelMeter(int previousLevel, const std::int16_t *samples, int byteCount);

 private:
  static const TCodecModule *ModuleOf(int payloadType);
  std::unique_ptr<TCodec> CreateCodec(int payloadType) const;
  TCodec &OpenOne();

  TCodecPlaces places_;
  int payloadType_ = -1;
  QString name_;
  std::unique_ptr<TCodec> codec_;
};
