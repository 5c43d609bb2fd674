// G.729 through bcg729 on real speech: a phrase spoken by espeak-ng, brought to the
// phone's 8000 Hz 16-bit mono by sox, coded and decoded frame by frame, and the decoded
// signal's distance from the original measured by sox's RMS statistics.
#include "phone/UnitCodecs.h"
#include "phone/UnitG729.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <vector>

namespace {

const QStringList kRawFormat = {"-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16",
                                "-c", "1"};

// Runs a tool with an argument list; its standard error, or a failure of the test.
QString RunTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: "
                  << process.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromLocal8Bit(process.readAllStandardError());
}

std::vector<std::int16_t> ReadRaw(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size() / 2));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  return samples;
}

void WriteRaw(const QString &path, const std::vector<std::int16_t> &samples) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char *>(samples.data()),
             static_cast<qint64>(samples.size() * 2));
}

// sox's "RMS amplitude" of a raw file, on its scale of 1.0 for full scale.
double SoxRms(const QString &path) {
  const QString report = RunTool("sox", kRawFormat + QStringList{path, "-n", "stat"});
  const QRegularExpressionMatch match =
      QRegularExpression(R"(RMS\s+amplitude:\s+([0-9.]+))").match(report);
  EXPECT_TRUE(match.hasMatch()) << report.toStdString();
  return match.captured(1).toDouble();
}

// The codec delays its output by its look-ahead: the lag of the best correlation.
std::size_t BestLag(const std::vector<std::int16_t> &original,
                    const std::vector<std::int16_t> &decoded, std::size_t maxLag) {
  std::size_t best = 0;
  double bestScore = -1e300;
  for (std::size_t lag = 0; lag <= maxLag; ++lag) {
    double score = 0;
    for (std::size_t i = 0; i + lag < decoded.size() && i < original.size(); ++i)
      score += double(original[i]) * double(decoded[i + lag]);
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

}  // namespace

// A CELP coder keeps the spectrum rather than the waveform, so its plain SNR on speech
// is modest (about 6 dB here); 4 dB separates working coding from silence (0 dB) and
// from a misaligned or garbled stream (at or below 0 dB).
constexpr double kMinSnrDb = 4.0;

TEST(G729Codec, SpeechSurvivesTheRoundTripAboveTheSnrFloor) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString wav = folder.filePath("speech.wav");
  const QString original = folder.filePath("original.raw");
  RunTool("espeak-ng", {"-v", "ru", "-s", "140", "-w", wav,
                    QStringLiteral("Добрый день. Пшеница третьего класса, пятьсот тонн, "
                                   "самовывоз со склада в Краснодаре.")});
  // The telephone band, as a handset gives it (the coder's own pre-filter drops what
  // lies below), with three decibels of headroom so that resampling does not clip.
  RunTool("sox", {wav, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
              original, "gain", "-n", "-3", "sinc", "200-3400"});
  const std::vector<std::int16_t> speech = ReadRaw(original);
  ASSERT_GT(speech.size(), 8000u * 2) << "expected some seconds of speech";

  TCodecs codecs;
  TWaveFormatEx format;
  codecs.OpenCodec(TCodecs::kPayloadG729, QStringLiteral("G729"), format);
  std::vector<std::int16_t> decoded;
  const TPlayHandler play = [&](const std::int16_t *samples, int byteCount) {
    decoded.insert(decoded.end(), samples, samples + byteCount / 2);
  };
  const std::size_t frames = speech.size() / Tg729Codec::kFrameSamples;
  QByteArray payload;
  for (std::size_t f = 0; f < frames; ++f) {
    payload.clear();
    codecs.Encode(payload, speech.data() + f * Tg729Codec::kFrameSamples,
                  Tg729Codec::kFrameSamples * 2);
    ASSERT_EQ(payload.size(), Tg729Codec::kFrameBytes);
    codecs.Decode(reinterpret_cast<const std::uint8_t *>(payload.constData()),
                  static_cast<int>(payload.size()), 0, play);
  }
  ASSERT_EQ(decoded.size(), frames * Tg729Codec::kFrameSamples);

  const std::size_t lag = BestLag(speech, decoded, 3 * Tg729Codec::kFrameSamples);
  std::vector<std::int16_t> reference(speech.begin(), speech.begin() + (decoded.size() - lag));
  std::vector<std::int16_t> error(reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i)
    error[i] = static_cast<std::int16_t>(
        std::clamp(int(reference[i]) - int(decoded[i + lag]), -32768, 32767));
  WriteRaw(folder.filePath("reference.raw"), reference);
  WriteRaw(folder.filePath("error.raw"), error);

  const double signalRms = SoxRms(folder.filePath("reference.raw"));
  const double errorRms = SoxRms(folder.filePath("error.raw"));
  ASSERT_GT(signalRms, 0.01);
  ASSERT_GT(errorRms, 0.0);
  const double snrDb = 20.0 * std::log10(signalRms / errorRms);
  RecordProperty("snr_db", QString::number(snrDb, 'f', 2).toStdString());
  RecordProperty("lag_samples", static_cast<int>(lag));
  EXPECT_GT(snrDb, kMinSnrDb) << "lag " << lag;
  std::printf("G.729 round trip: SNR %.2f dB at a lag of %zu samples\n", snrDb, lag);
}
