// The phone's sounds on the null devices: sound files made with sox at test time in the
// formats a user may put in the Sounds folder, damaged ones, the device choice, and the
// call-progress sounds with their repetitions and the waiting-call beeps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitTelephonySounds.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

// The order gives the index used with Played(): 0 is the speakers, where "Default Device" also
// ends up, and 1 is the headphones.
const QStringList kOutputs{QStringLiteral("Динамики"), QStringLiteral("Наушники")};

bool HaveSox() { return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(); }

// Puts null devices in place of the machine's own and reads back the bytes each one was given, so
// what was played can be checked exactly and without a sound.
class TPhoneSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also keeps the test body from running, which matters because waves_ is still
    // null at this point.
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed (scripts/packages.txt)";
    auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")}, kOutputs, true);
    // Taken before the system is moved into the override, which owns it from then on.
    waves_ = system.get();
    devices_ = std::make_unique<TWaveSystemOverride>(std::move(system));
  }

  // A sine made by sox: `seconds` long in the format given.
  QString Sox(const QString &name, int bits, int channels, int rate, double seconds = 0.05) {
    const QString path = dir_.filePath(name);
    QProcess sox;
    // With -n sox reads no input and synth makes the tone. The encoding follows the width because
    // WAV keeps 8-bit samples unsigned and 16-bit ones signed.
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-b"),
               QString::number(bits), QStringLiteral("-c"), QString::number(channels),
               QStringLiteral("-e"), bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer"),
               path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
               QStringLiteral("440")});
    EXPECT_TRUE(sox.waitForFinished(10000) && sox.exitCode() == 0) << sox.readAllStandardError().constData();
    return path;
  }

  // The file is closed, and so written out, when it goes out of scope, before the caller can play
  // the path. Empty bytes give an empty file.
  QString Damaged(const QString &name, const QByteArray &bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Writes the lowest byte first, as WAV lengths are stored: 8 becomes 08 00 00 00. The array must
  // already have four bytes at that place.
  static void PutU32(QByteArray &bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  // Runs the event loop until the manager has no players left, since a player goes when its sound
  // is over. False after 5000 ms, so callers assert on it.
  bool AllPlayed(const TPlayManager &manager) {
    return QTest::qWaitFor([&] { return manager.PlayerCount() == 0; }, 5000);
  }

  QTemporaryDir dir_;
  TNullWaveSystem *waves_ = nullptr;  // owned by the override
  std::unique_ptr<TWaveSystemOverride> devices_;
};

TEST_F(TPhoneSounds, FilesOfEveryUsualFormatPlayWholeAsSixteenBitSamples) {
  struct Case {
    int bits, channels, rate;
  };
  const Case cases[] = {{16, 1, 8000}, {8, 1, 8000}, {16, 2, 44100}, {8, 2, 11025},
                        {16, 1, 22050}, {16, 2, 48000}, {8, 1, 16000}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bit, " << c.channels << " ch, " << c.rate << " Hz");
    const QString file = Sox(QStringLiteral("s%1_%2_%3.wav").arg(c.bits).arg(c.channels).arg(c.rate), c.bits,
                             c.channels, c.rate);
    // The device's record grows from case to case, so what was there before is cut off to leave
    // this file's bytes.
    const QByteArray before = waves_->Played(0);
    TPlayManager manager;
    manager.PlaySound(file, QStringLiteral("Default Device"));
    ASSERT_TRUE(AllPlayed(manager));
    const QByteArray played = waves_->Played(0).mid(before.size());
    // The output is 16-bit whatever the file has, so 8-bit sound doubles in size. For 44100 Hz
    // stereo, 0.05 s is 2205 frames of 4 bytes, 8820 in all.
    EXPECT_EQ(played.size(), qRound(c.rate * 0.05) * c.channels * 2);
    // The sine reached the device at its level, not silence.
    int peak = 0;
    // Joins two bytes, low one first. The casts to quint8 keep a low byte above 127 from spreading
    // its sign into the high one.
    for (qsizetype i = 0; i + 1 < played.size(); i += 2)
      peak = std::max(peak, std::abs(int(static_cast<qint16>(static_cast<quint8>(played[i]) |
                                                              (static_cast<quint8>(played[i + 1]) << 8)))));
    EXPECT_GT(peak, 20000);
  }
}

TEST_F(TPhoneSounds, DamagedFilesAreRefusedWithALogLineAndTheirPlayerGoes) {
  const ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  QFile good(Sox(QStringLiteral("good.wav"), 16, 1, 8000));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  // The patches below write at fixed places: the length of the "fmt " chunk is at 16 only if its
  // name is at 12.
  ASSERT_EQ(bytes.mid(12, 4), QByteArray("fmt "));
  const int dataAt = static_cast<int>(bytes.indexOf("data"));
  ASSERT_GT(dataAt, 0);

  QByteArray fmtTooLong = bytes;
  // Just 15 below the largest signed 32-bit number, so adding it to a position in the file would
  // overflow an int.
  PutU32(fmtTooLong, 16, 0x7FFFFFF0);
  QByteArray fmtTooShort = bytes;
  // A format chunk needs 16 bytes for its basic fields, so 8 can't hold them.
  PutU32(fmtTooShort, 16, 8);
  // The length bytes make 0xFFFFFFF0, which is -16 if taken as signed; a reader that trusts it
  // would step backwards instead of past the end. The chunks after it are good.
  QByteArray hugeChunkFirst = bytes.left(12) + "junk" + QByteArray("\xF0\xFF\xFF\xFF", 4) + bytes.mid(12);
  QByteArray noData = bytes.left(dataAt);
  // Swaps the two chunks, so the samples come before anything says what format they are in.
  QByteArray dataBeforeFormat = bytes.left(12) + bytes.mid(dataAt) + bytes.mid(12, dataAt - 12);
  QByteArray notWave = bytes;
  notWave.replace(8, 4, "AVI ");
  struct Case {
    const char *name;
    QByteArray bytes;
  };
  const Case cases[] = {{"cut-in-header.wav", bytes.left(30)},
                        {"fmt-lies-long.wav", fmtTooLong},
                        {"fmt-lies-short.wav", fmtTooShort},
                        {"huge-chunk-first.wav", hugeChunkFirst},
                        {"no-data.wav", noData},
                        {"data-before-fmt.wav", dataBeforeFormat},
                        {"not-wave.wav", notWave},
                        {"empty.wav", QByteArray()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Damaged(QString::fromLatin1(c.name), c.bytes);
    TPlayManager manager;
    manager.PlaySound(file, QStringLiteral("Default Device"));
    // Checked without waiting: a refused file must have lost its player by the time PlaySound()
    // returns.
    EXPECT_EQ(manager.PlayerCount(), 0);
    // The line is found by the file's path, and exactly one is expected, so a refusal is neither
    // silent nor logged twice.
    EXPECT_EQ(log.Count(file), 1) << log.Text().toStdString();
  }
  // Nothing was played for any damaged file, which also lets the check at the end count from zero.
  EXPECT_TRUE(waves_->Played(0).isEmpty());

  // A data chunk whose length runs past the end (a copy cut short) plays what is there.
  QByteArray cutData = bytes.left(bytes.size() - 100);
  TPlayManager manager;
  manager.PlaySound(Damaged(QStringLiteral("cut-data.wav"), cutData), QStringLiteral("Default Device"));
  ASSERT_TRUE(AllPlayed(manager));
  // What is left after the cut, less all that comes before the samples: dataAt bytes and the 8 of
  // the chunk's name and length. The tone's 800 bytes become 700.
  EXPECT_EQ(waves_->Played(0).size(), bytes.size() - 100 - dataAt - 8);
}

TEST_F(TPhoneSounds, TheDeviceNameChoosesWhereTheFilePlays) {
  const QString file = Sox(QStringLiteral("tone.wav"), 16, 1, 8000, 0.02);
  // 0.02 s is a fiftieth of a second: 160 samples of two bytes, 320 bytes.
  const int size = 8000 / 50 * 2;
  struct Case {
    QString device;
    int first, second;  // bytes each output device got
  };
  // The first name means all devices at once. A name that isn't found falls back to the first
  // device, but an empty one plays nothing.
  const Case cases[] = {{QStringLiteral("На все доступные устройства"), size, size},
                        {QStringLiteral("Наушники"), 0, size},
                        {QStringLiteral("Default Device"), size, 0},
                        {QStringLiteral("Нет такого"), size, 0},
                        {QString(), 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device.toStdString());
    // Sizes are noted before each case, so only the growth is compared.
    const int first = static_cast<int>(waves_->Played(0).size());
    const int second = static_cast<int>(waves_->Played(1).size());
    TPlayManager manager;
    manager.PlaySound(file, c.device);
    ASSERT_TRUE(AllPlayed(manager));
    EXPECT_EQ(waves_->Played(0).size() - first, c.first);
    EXPECT_EQ(waves_->Played(1).size() - second, c.second);
  }
  // A missing file plays nothing anywhere.
  TPlayManager manager;
  manager.PlaySound(dir_.filePath(QStringLiteral("missing.wav")), QStringLiteral("Default Device"));
  EXPECT_EQ(manager.PlayerCount(), 0);
}

TEST_F(TPhoneSounds, BusyPlaysFourTimesRingsRepeatOnTheirDevices) {
  const QString file = Sox(QStringLiteral("short.wav"), 16, 1, 8000, 0.01);
  // 0.01 s is 80 samples, 160 bytes; the checks below count plays in this unit.
  const int size = 8000 / 100 * 2;
  TPlayTelephonyEvents sounds;
  // One file serves all three sounds, so they are told apart by the device they reach and by the
  // number of plays.
  sounds.BusyFile = sounds.RingBackFile = sounds.RingInFile = file;
  sounds.SetRingDevice(QStringLiteral("Наушники"));

  sounds.SetBusy(true);
  EXPECT_TRUE(sounds.RepeatActive());
  // SetBusy() plays the first one at once and these three ticks bring it to four. Each waits for
  // the previous play to end, as the repeat tick is made by hand here.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(AllPlayed(sounds));
    sounds.Repeat();
  }
  ASSERT_TRUE(AllPlayed(sounds));
  sounds.Repeat();  // the fifth tick ends the busy sound
  EXPECT_FALSE(sounds.RepeatActive());
  EXPECT_EQ(sounds.PlayerCount(), 0);
  EXPECT_EQ(waves_->Played(0).size(), 4 * size);

  // Ring-in goes to the ring device and repeats until switched off; another sound
  // replaces it.
  sounds.SetRingIn(true);
  ASSERT_TRUE(AllPlayed(sounds));
  sounds.Repeat();
  ASSERT_TRUE(AllPlayed(sounds));
  EXPECT_EQ(waves_->Played(1).size(), 2 * size);
  // Switching on ring-back needs no SetRingIn(false) first. The fifth play on device 0 is this
  // one, after the four busy ones.
  sounds.SetRingBack(true);
  ASSERT_TRUE(AllPlayed(sounds));
  EXPECT_EQ(waves_->Played(0).size(), 5 * size);
  EXPECT_TRUE(sounds.RepeatActive());
  sounds.SetRingBack(false);
  EXPECT_FALSE(sounds.RepeatActive());
  EXPECT_EQ(sounds.RepeatCount(), 0);
}

TEST_F(TPhoneSounds, WaitingCallsBeepFourTimesAsSixteenBitTone) {
  const QByteArray beep = TPlayTelephonyEvents::MakeBeep();
  // 200 ms tone, 100 ms gap, 200 ms tone at 8000 Hz: 4000 samples of two bytes each.
  ASSERT_EQ(beep.size(), 8000);
  // Sample i takes bytes 2i and 2i + 1, low byte first.
  const auto sample = [&](int i) {
    return static_cast<qint16>(static_cast<quint8>(beep[2 * i]) | (static_cast<quint8>(beep[2 * i + 1]) << 8));
  };
  int peak = 0;
  // 200 ms at 8000 Hz is 1600 samples, so the first tone is 0 to 1599 and the gap runs from 1600
  // to 2399.
  for (int i = 0; i < 1600; ++i) peak = std::max(peak, std::abs(int(sample(i))));
  EXPECT_GT(peak, 2000);
  // The gap must be exact zeros; the check stops at the first sample that isn't and names its
  // index.
  for (int i = 1600; i < 2400; ++i) ASSERT_EQ(sample(i), 0) << i;

  TPlayTelephonyEvents sounds;
  sounds.SetWaitingCalls(1);
  EXPECT_TRUE(sounds.BeepActive());
  EXPECT_EQ(sounds.BeepCount(), 1);
  // The first beep sounds as soon as the count is set, and three ticks add the rest. The timer
  // stops with the fourth beep itself, unlike the busy sound, which needs one more tick to end.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(AllPlayed(sounds));
    sounds.BeepTick();
  }
  EXPECT_FALSE(sounds.BeepActive());
  ASSERT_TRUE(AllPlayed(sounds));
  // Compares the bytes and not just the length, so the tone must reach the device unchanged, four
  // times over.
  EXPECT_EQ(waves_->Played(0), beep.repeated(4));
  // A second waiting call starts the series again; none left stops it.
  sounds.SetWaitingCalls(2);
  EXPECT_TRUE(sounds.BeepActive());
  // Back at 1: the count starts afresh with the new series instead of going on from the four
  // before.
  EXPECT_EQ(sounds.BeepCount(), 1);
  sounds.SetWaitingCalls(0);
  EXPECT_FALSE(sounds.BeepActive());
}

// Needs neither sox nor the null devices, so it stands outside the fixture and runs where the
// others are skipped.
TEST(TelephonySoundFiles, LieInTheSoundsFolderBesideTheProgram) {
  for (const char *name : {"ringin.wav", "wait.wav", "busy.wav"}) {
    const QString path = TelephonySoundFile(QString::fromLatin1(name));
    EXPECT_TRUE(path.startsWith(QCoreApplication::applicationDirPath())) << path.toStdString();
    // The program here is the test itself, so the sound files must also have been put beside the
    // test's executable.
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  }
}

}  // namespace
