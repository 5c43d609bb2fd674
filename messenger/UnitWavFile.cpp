#include "messenger/UnitWavFile.h"

#include <QFile>

#include <algorithm>

#include "core/base/Exception.h"

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kPcmFormatSize = 16;
// Beyond what any output device takes; a rate above it is a damaged header.
constexpr std::uint32_t kMaxSampleRate = 384000;

std::uint16_t ReadU16(const QByteArray &bytes, std::int64_t at) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const QByteArray &bytes, std::int64_t at) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IdIs(const QByteArray &bytes, std::int64_t at, const char (&id)[5]) {
  return bytes.mid(at, 4) == QByteArray::fromRawData(id, 4);
}

// The file's name goes into every refusal, so that the log says which setting to mend.
struct TRefusal {
  const QString &source;
  [[noreturn]] void operator()(const QString &reason) const {
    throw Exception(
        source.isEmpty()
            ? QStringLiteral("Звук не воспроизводится: %1").arg(reason)
            : QStringLiteral("Звуковой файл %1 не воспроизводится: %2").arg(source, reason));
  }
};

void ReadFormat(const TRefusal &refuse, const QByteArray &bytes, std::int64_t at, std::int64_t size,
                TWavSound &sound) {
  // A longer format record (an extension block) is read for its first part only.
  if (size < kPcmFormatSize) refuse(QStringLiteral("слишком короткое описание формата"));
  const std::uint16_t tag = ReadU16(bytes, at);
  const std::uint16_t channels = ReadU16(bytes, at + 2);
  const std::uint32_t rate = ReadU32(bytes, at + 4);
  const std::uint16_t bits = ReadU16(bytes, at + 14);
  if (tag != kFormatPcm)
    refuse(QStringLiteral("формат %1 не поддерживается (только PCM)").arg(tag));
  if (channels != 1 && channels != 2)
    refuse(QStringLiteral("число каналов %1 не поддерживается").arg(channels));
  if (bits != 8 && bits != 16)
    refuse(QStringLiteral("разрядность %1 бит не поддерживается").arg(bits));
  if (rate == 0 || rate > kMaxSampleRate)
    refuse(QStringLiteral("недопустимая частота %1 Гц").arg(rate));
  sound.Channels = channels;
  sound.SampleRate = static_cast<int>(rate);
  sound.BitsPerSample = bits;
}

void ReadSamples(const TRefusal &refuse, const QByteArray &bytes, std::int64_t at,
                 std::int64_t size, TWavSound &sound) {
  const std::int64_t frameBytes = sound.Channels * sound.BitsPerSample / 8;
  const std::int64_t frames = size / frameBytes;
  if (frames == 0) refuse(QStringLiteral("нет звуковых данных"));
  const std::int64_t count = frames * sound.Channels;
  sound.Samples.resize(static_cast<std::size_t>(count));
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
  if (sound.BitsPerSample == 8) {
    // 8-bit samples are unsigned around 128.
    for (std::int64_t i = 0; i < count; ++i)
      sound.Samples[static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>((static_cast<int>(p[i]) - 128) * 256);
  } else {
    for (std::int64_t i = 0; i < count; ++i)
      sound.Samples[static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>(ReadU16(bytes, at + 2 * i));
  }
}

}  // namespace

TWavSound ReadWavData(const QByteArray &bytes, const QString &source) {
  const TRefusal refuse{source};
  const std::int64_t total = bytes.size();
  if (total < 12 || !IdIs(bytes, 0, "RIFF") || !IdIs(bytes, 8, "WAVE"))
    refuse(QStringLiteral("это не файл RIFF/WAVE"));
  // The RIFF length is not trusted: writers that stream leave it wrong, and the chunks
  // are walked only as far as the bytes really go.
  TWavSound sound;
  bool haveFormat = false;
  std::int64_t at = 12;
  while (at + kChunkHeaderSize <= total) {
    const std::int64_t size = ReadU32(bytes, at + 4);
    const std::int64_t body = at + kChunkHeaderSize;
    const std::int64_t present = total - body;
    if (IdIs(bytes, at, "fmt ")) {
      if (size > present) refuse(QStringLiteral("описание формата обрезано"));
      ReadFormat(refuse, bytes, body, size, sound);
      haveFormat = true;
    } else if (IdIs(bytes, at, "data")) {
      if (!haveFormat) refuse(QStringLiteral("данные идут раньше описания формата"));
      ReadSamples(refuse, bytes, body, std::min(size, present), sound);
      return sound;
    }
    // Chunks are padded to an even length; 64-bit sums cannot overflow on 32-bit sizes.
    at = body + size + (size & 1);
  }
  refuse(haveFormat ? QStringLiteral("нет звуковых данных")
                    : QStringLiteral("нет описания формата"));
}

TWavSound LoadWavFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Не удалось открыть звуковой файл %1: %2")
                        .arg(fileName, file.errorString()));
  if (file.size() > MaxWavFileSize)
    throw Exception(QStringLiteral("Звуковой файл %1 слишком велик (%2 байт)")
                        .arg(fileName, QString::number(file.size())));
  // The size is read again through the bound: the file may grow while it is read.
  const QByteArray bytes = file.read(MaxWavFileSize + 1);
  if (bytes.size() > MaxWavFileSize)
    throw Exception(QStringLiteral("Звуковой файл %1 слишком велик").arg(fileName));
  return ReadWavData(bytes, fileName);
}
