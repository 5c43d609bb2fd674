// The .wav reader against files built here byte by byte: the formats the program plays,
// and the damaged or foreign files it must refuse without reading past their end.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/base/Exception.h"
#include "messenger/UnitMessengerDefaults.h"
#include "messenger/UnitWavFile.h"
#include "tests/messenger/WavBytes.h"

namespace {

using namespace wavbytes;

// A table of cases drives one parameterised test: each row holds a file's bytes with either the
// sound expected from ReadWavData or a fragment of the refusal message. The later tests go through
// LoadWavFile instead, using paths in a temporary folder and then the messenger's own cue files,
// whose length and loudness are measured from the decoded samples.
struct WavCase {
  const char *name;
  QByteArray bytes;
  bool plays;
  int channels = 0;
  int rate = 0;
  std::vector<std::int16_t> samples = {};
  // Part of the expected message in UTF-8, looked at only when plays is false.
  const char *reason = "";
};

// Several rows depend on exact sizes. In DataCutShortKeepsWholeFrames, chopped(3) leaves 5 of the
// 8 sample bytes, so one 4-byte stereo frame {5, 6} survives and the odd byte is dropped.
// CutInsideFormat keeps the 12-byte RIFF header, the 8-byte chunk header and 10 of the 16 format
// bytes. Elsewhere mid(8) strips the chunk header that Format adds, so the body can be wrapped
// again with another size.
std::vector<WavCase> Cases() {
  const QByteArray mono16 = Format(1, 8000, 16);
  const QByteArray stereo16 = Format(2, 44100, 16);
  const QByteArray fourFrames = Samples16({1, -1, 32767, -32768});
  // 8-bit samples are unsigned around 0x80 and widen as (b - 128) * 256: 0xFF gives 32512, 0x00
  // gives -32768 and 0x81 gives 256. Literals with zero bytes inside need an explicit length, or
  // they would end at the first zero.
  return {
      {"Pcm8MonoIsCentredAndWidened",
       Riff(Format(1, 11025, 8) + Chunk("data", QByteArray("\x80\xFF\x00", 3))),
       true,
       1,
       11025,
       {0, 32512, -32768}},
      {"Pcm16StereoKeepsInterleavedSamples",
       Riff(stereo16 + Chunk("data", Samples16({100, -200, 300, -400}))),
       true,
       2,
       44100,
       {100, -200, 300, -400}},
      {"Pcm8StereoAtOddRate",
       Riff(Format(2, 22050, 8) + Chunk("data", "\x81\x7F")),
       true,
       2,
       22050,
       {256, -256}},
      {"LongFormatAndOddChunkBeforeDataAreSkipped",
       Riff(Format(1, 48000, 16, 1, 22) + Chunk("LIST", "abc") + Chunk("data", fourFrames)),
       true,
       1,
       48000,
       {1, -1, 32767, -32768}},
      {"DataCutShortKeepsWholeFrames",
       Riff(stereo16 + Chunk("data", Samples16({5, 6, 7, 8}), 64)).chopped(3),
       true,
       2,
       44100,
       {5, 6}},
      {"HugeDataSizeReadsOnlyWhatIsThere",
       Riff(mono16 + Chunk("data", fourFrames, 0xFFFFFFFF)),
       true,
       1,
       8000,
       {1, -1, 32767, -32768}},
      {"NotRiff", QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14), false, 0, 0, {}, "RIFF"},
      {"RiffButNotWave", QByteArray("RIFF\x04\0\0\0AVI ", 12), false, 0, 0, {}, "RIFF"},
      {"Empty", QByteArray(), false, 0, 0, {}, "RIFF"},
      {"CutInsideFormat", Riff(mono16).left(12 + 8 + 10), false, 0, 0, {}, "формат"},
      {"HeaderOnly", Riff(mono16), false, 0, 0, {}, "нет звуковых данных"},
      {"HugeFormatSize",
       Riff(Chunk("fmt ", mono16.mid(8), 0xFFFFFFFF) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "обрезано"},
      {"HugeUnknownChunkHidesData",
       Riff(mono16 + Chunk("junk", "xy", 0xFFFFFFFF) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "нет звуковых данных"},
      {"DataBeforeFormat", Riff(Chunk("data", fourFrames) + mono16), false, 0, 0, {}, "раньше"},
      {"EmptyData", Riff(mono16 + Chunk("data", {})), false, 0, 0, {}, "нет звуковых данных"},
      {"HalfAFrameOnly",
       Riff(stereo16 + Chunk("data", Samples16({9}))),
       false,
       0,
       0,
       {},
       "нет звуковых данных"},
      {"FloatSamples",
       Riff(Format(1, 8000, 32, 3) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "PCM"},
      {"SixChannels",
       Riff(Format(6, 8000, 16) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "каналов"},
      {"TwentyFourBits",
       Riff(Format(1, 8000, 24) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "разрядность"},
      {"ZeroRate", Riff(Format(1, 0, 16) + Chunk("data", fourFrames)), false, 0, 0, {}, "частота"},
      {"ShortFormatRecord",
       Riff(Chunk("fmt ", mono16.mid(8, 12)) + Chunk("data", fourFrames)),
       false,
       0,
       0,
       {},
       "короткое"},
  };
}

class WavData : public testing::TestWithParam<WavCase> {};

TEST_P(WavData, ReadsOrRefuses) {
  const WavCase &c = GetParam();
  if (c.plays) {
    const TWavSound sound = ReadWavData(c.bytes);
    EXPECT_EQ(sound.Channels, c.channels);
    EXPECT_EQ(sound.SampleRate, c.rate);
    EXPECT_EQ(sound.Samples, c.samples);
    // A frame holds one sample per channel, so four stereo samples make two frames. A row that
    // plays must set channels, or this divides by zero.
    EXPECT_EQ(sound.Frames(), static_cast<std::int64_t>(c.samples.size()) / c.channels);
  } else {
    try {
      ReadWavData(c.bytes, QStringLiteral("incmsg.wav"));
      // FAIL returns from the test body, so an accepted file ends the case here.
      FAIL() << "accepted";
    } catch (const Exception &error) {
      EXPECT_TRUE(error.Message().contains(QStringLiteral("incmsg.wav"))) << error.what();
      EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.reason))) << error.what();
    }
  }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so each
// row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, WavData, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WavCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(WavFile, LoadsFileAndNamesMissingOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bongo_h.wav"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Riff(Format(1, 8000, 16) + Chunk("data", Samples16({3, 4}))));
  // Closing flushes buffered bytes to disk before the reader opens the same path.
  file.close();
  EXPECT_EQ(LoadWavFile(path).Samples, (std::vector<std::int16_t>{3, 4}));

  const QString missing = dir.filePath(QStringLiteral("нет.wav"));
  try {
    LoadWavFile(missing);
    FAIL() << "accepted";
  } catch (const Exception &error) {
    EXPECT_TRUE(error.Message().contains(missing)) << error.what();
  }
}

TEST(WavFile, RefusesOversizedFileWithoutReadingIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.wav"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The header is valid and its data size overstated, so only the length of the file is left as a
  // ground for refusal.
  file.write(Riff(Format(1, 8000, 16) + Chunk("data", {}, 0xFFFFFFF0)));
  ASSERT_TRUE(file.resize(MaxWavFileSize + 1));  // sparse: costs no disk
  file.close();
  EXPECT_THROW(LoadWavFile(path), Exception);
}

// The messenger's own cues ship beside the program, where it looks for them by default,
// and are files its player reads: short, and quiet enough not to startle.
TEST(MessengerSounds, ShipBesideTheProgramAsShortQuietPcm) {
  for (const QString &path : {GetIncomingSoundFile(), GetVoiceSoundFile()}) {
    SCOPED_TRACE(path.toStdString());
    const TWavSound sound = LoadWavFile(path);
    EXPECT_EQ(sound.Channels, 1);
    EXPECT_EQ(sound.BitsPerSample, 16);
    // Stops the test on a bad rate, since both length limits below derive from it: at 8000 Hz, 401
    // to 7999 frames pass.
    ASSERT_GT(sound.SampleRate, 0);
    EXPECT_GT(sound.Frames(), sound.SampleRate / 20) << "long enough to be heard";
    EXPECT_LT(sound.Frames(), sound.SampleRate) << "under a second";
    int peak = 0;
    // Widening to int first lets -32768 give 32768, which 16 bits cannot hold.
    for (std::int16_t sample : sound.Samples) peak = std::max(peak, std::abs(int(sample)));
    // Together the two limits accept peaks from 1639 to 16382.
    EXPECT_GT(peak, 32767 / 20) << "not silent";
    EXPECT_LT(peak, 32767 / 2) << "well below full scale";
  }
}

}  // namespace
