// The sound interface's two players: the null player's record, and the PortAudio player
// on whatever this machine has (a build machine usually has no sound card, and then the
// factory must hand out the null player).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>

#include "messenger/UnitPortAudioPlayer.h"
#include "messenger/UnitSoundPlayer.h"
#include "tests/core/ProgramLogCapture.h"
#include "tests/core/TestEnv.h"
#include "tests/messenger/WavBytes.h"

namespace {

const QString kNoDeviceLine = QStringLiteral("Нет устройства вывода звука");

// One second of a quiet 440 Hz tone, 16-bit mono at 8000 Hz.
QByteArray ToneWav(int seconds = 1) {
  constexpr int kRate = 8000;
  QByteArray data;
  for (int i = 0; i < kRate * seconds; ++i)
    wavbytes::PutU16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                               2000 * std::sin(i * 2 * M_PI * 440 / kRate))));
  return wavbytes::Riff(wavbytes::Format(1, kRate, 16) + wavbytes::Chunk("data", data));
}

TEST(NullSoundPlayer, RecordsPlaysAndStops) {
  TNullSoundPlayer player;
  player.Stop();
  player.PlayFileAsync(QStringLiteral("Sounds/incmsg.wav"));
  player.PlayFileAsync(QStringLiteral("Sounds/bongo_h.wav"));
  EXPECT_EQ(player.Current(), QStringLiteral("Sounds/bongo_h.wav"));
  player.Stop();
  EXPECT_EQ(player.Played(), (QStringList{QStringLiteral("Sounds/incmsg.wav"),
                                          QStringLiteral("Sounds/bongo_h.wav")}));
  EXPECT_TRUE(player.Current().isEmpty());
  EXPECT_EQ(player.StopCount(), 2);
}

// The factory's choice follows what PortAudio finds; without a device the null player
// stands in and the log says so once, however many players are asked for.
TEST(SoundPlayerFactory, GivesNullPlayerExactlyWhenNoOutputDevice) {
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  QString reason;
  const bool hasDevice = TPortAudioPlayer::Create(&reason) != nullptr;
  const std::unique_ptr<TSoundPlayer> first = CreateSoundPlayer();
  const std::unique_ptr<TSoundPlayer> second = CreateSoundPlayer();
  const bool isNull = dynamic_cast<TNullSoundPlayer *>(first.get()) != nullptr;
  EXPECT_EQ(isNull, !hasDevice);
  EXPECT_EQ(dynamic_cast<TNullSoundPlayer *>(second.get()) != nullptr, isNull);
  EXPECT_EQ(reason.isEmpty(), hasDevice);
  EXPECT_LE(log.Count(kNoDeviceLine), 1);
}

// ALSA's null output stands in for a sound card, so the worker really opens, writes,
// aborts and closes a stream.
TEST(PortAudioPlayer, PlaysOnDefaultDeviceRefusesBadFileAndStopsAtOnce) {
  const ScopedEnv alsa("ALSA_CONFIG_PATH", OVANT_TEST_DATA_DIR "/alsa-null.conf");
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  std::unique_ptr<TPortAudioPlayer> player = TPortAudioPlayer::Create();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(dynamic_cast<TNullSoundPlayer *>(CreateSoundPlayer().get()), nullptr);
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.wav"));
  const QString tone = dir.filePath(QStringLiteral("tone.wav"));
  QFile badFile(bad);
  ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
  badFile.write(QByteArray("RIFF\xFF\xFF\xFF\xFFWAVEfmt \xFF\xFF\xFF\xFF", 20));
  badFile.close();
  QFile toneFile(tone);
  ASSERT_TRUE(toneFile.open(QIODevice::WriteOnly));
  toneFile.write(ToneWav());
  toneFile.close();

  // The bad file comes to the worker only once the tone is over or cut off.
  player->PlayFileAsync(tone);
  player->PlayFileAsync(bad);
  EXPECT_TRUE(QTest::qWaitFor([&] { return log.Count(QStringLiteral("bad.wav")) > 0; }, 30000));
  EXPECT_EQ(log.Count(QStringLiteral("Ошибка звукового устройства")), 0)
      << log.Text().toStdString();

  // A tone far longer than any stall of a loaded machine: ending the player cuts it off.
  const QString longTone = dir.filePath(QStringLiteral("long.wav"));
  QFile longFile(longTone);
  ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
  longFile.write(ToneWav(30));
  longFile.close();
  player->PlayFileAsync(longTone);
  player->Stop();
  player->PlayFileAsync(longTone);
  QElapsedTimer clock;
  clock.start();
  player.reset();
  EXPECT_LT(clock.elapsed(), 15000) << "the tone lasts 30 seconds";
}

}  // namespace
