// The volume of the phone's output device as the program's own audio session: levels and
// mutes shared by every manager of the device, their events, and the gain that the
// playback component applies to what reaches the device.
#include <gtest/gtest.h>

#include <QTest>

#include "phone/UnitAudioSession.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVolumeManager.h"

namespace {

const QString kSpeaker = QStringLiteral("Динамики");

class TPhoneVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                    QStringList{kSpeaker, QStringLiteral("Наушники")}, true);
    waves_ = system.get();
    devices_ = std::make_unique<TWaveSystemOverride>(std::move(system));
    // Sessions live for the run; every test starts from the full level.
    for (const QString &name : {kSpeaker, kDefaultDeviceName}) {
      AudioSessionOf(name)->SetVolume(TAudioSession::kFullLevel);
      AudioSessionOf(name)->SetMute(false);
    }
    QCoreApplication::processEvents();
  }

  // What device 0 played of a block of full-scale 16-bit samples.
  QByteArray PlayBlock(qint16 value) {
    TWaveFormatEx format;
    FillPCMFormat(format);
    TACMOut out;
    out.Open(format, 0);
    std::vector<qint16> samples(160, value);
    const qsizetype before = waves_->Played(0).size();
    out.Write(reinterpret_cast<const char *>(samples.data()), 320);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.QueuedCount() == 0; }, 3000));
    return waves_->Played(0).mid(before);
  }

  static qint16 FirstSample(const QByteArray &bytes) {
    return static_cast<qint16>(static_cast<quint8>(bytes[0]) | (static_cast<quint8>(bytes[1]) << 8));
  }

  TNullWaveSystem *waves_ = nullptr;
  std::unique_ptr<TWaveSystemOverride> devices_;
};

TEST_F(TPhoneVolume, AvailableOnADeviceThereIsAndNotOnOneThereIsNot) {
  TVolumeManager volume;
  volume.SetDevice(kDefaultDeviceName);
  EXPECT_TRUE(volume.IsAvailable());
  EXPECT_EQ(volume.MasterVolume(), TAudioSession::kFullLevel);
  volume.SetDevice(kSpeaker);
  EXPECT_TRUE(volume.IsAvailable());
  volume.SetDevice(QStringLiteral("Пропавшая гарнитура"));
  EXPECT_FALSE(volume.IsAvailable());
}

TEST_F(TPhoneVolume, MasterAndLineAreOneSessionLevelSeenByEveryManager) {
  TVolumeManager first, second;
  first.SetDevice(kSpeaker);
  second.SetDevice(kSpeaker);
  int changes = 0;
  second.OnAnyChanged = [&](TTelephonyVolume *) { ++changes; };

  first.SetWaveVolume(30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 2000));
  EXPECT_EQ(second.MasterVolume(), 30000);
  EXPECT_EQ(second.WaveVolume(), 30000);
  first.SetMasterVolume(20000);
  first.Refresh();
  EXPECT_EQ(first.WaveVolume(), 20000);
  first.SetMasterMute(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.WaveMute(); }, 2000));
  EXPECT_TRUE(second.MasterMute());

  // Steps are percentages of the full level, held to it both ways.
  first.SetWaveVolume(3000);
  first.VolumeDown(10);
  EXPECT_EQ(first.WaveVolume(), 0);
  first.SetWaveVolume(60000);
  first.VolumeUp(10);
  EXPECT_EQ(first.WaveVolume(), TAudioSession::kFullLevel);
  // Another device's session is apart.
  TVolumeManager other;
  other.SetDevice(QStringLiteral("Наушники"));
  EXPECT_EQ(other.WaveVolume(), TAudioSession::kFullLevel);
}

TEST_F(TPhoneVolume, TheSessionLevelAndMuteScaleWhatIsPlayed) {
  EXPECT_EQ(FirstSample(PlayBlock(20000)), 20000);
  TVolumeManager volume;
  volume.SetDevice(kSpeaker);
  volume.SetWaveVolume(TAudioSession::kFullLevel / 2);
  EXPECT_NEAR(FirstSample(PlayBlock(20000)), 10000, 2);
  EXPECT_NEAR(FirstSample(PlayBlock(-20000)), -10000, 2);
  volume.SetWaveMute(true);
  EXPECT_EQ(PlayBlock(20000), QByteArray(320, '\0'));
}

TEST_F(TPhoneVolume, TheDeviceManagerMutesAndStepsThroughTheSession) {
  TTelephonyEvents telephony(nullptr, std::make_unique<TVolumeManager>());
  telephony.SetVoiceOutputDevice(kSpeaker);
  EXPECT_TRUE(telephony.VolumeAvailable());
  EXPECT_EQ(telephony.GetVolumePercent(), 100);
  telephony.SetMute(true);
  EXPECT_TRUE(telephony.IsMuted());
  EXPECT_TRUE(AudioSessionOf(kSpeaker)->Mute());
  telephony.VolumeDown();
  // 90 % of both pairs, which are one, once the session reports it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return telephony.GetVolumePercent() == 81; }, 2000));
  // A step up un-mutes.
  telephony.VolumeUp();
  EXPECT_FALSE(telephony.IsMuted());
  EXPECT_TRUE(QTest::qWaitFor([&] { return telephony.GetVolumePercent() == 100; }, 2000));
}

}  // namespace
