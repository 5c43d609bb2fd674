// Capture and playback on the null device (the pace of the frames against the steady
// clock, the reuse of playback buffers, what was played), the device lists and lookups
// with the pseudo-names, the wave errors, and the PortAudio path: on this machine as it is,
// and on ALSA's null devices.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitPortAudioWaveDevice.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitWaveHandles.h"
#include "tests/core/TestEnv.h"

namespace {

TWaveFormatEx PcmFormat() {
  TWaveFormatEx format;
  FillPCMFormat(format);
  return format;
}
const TWaveFormatEx kPcm = PcmFormat();  // 8000 Hz, 16 bit, mono
const QStringList kInputs{QStringLiteral("Микрофон (USB)"), QStringLiteral("Line In")};
const QStringList kOutputs{QStringLiteral("Динамики"), QStringLiteral("Наушники")};

// Frames come no earlier than the device records them and not much later; the slack is
// for a loaded machine running under the sanitizers.
constexpr qint64 kLateSlackMs = 400;

std::unique_ptr<TNullWaveSystem> NullSystem(bool record = false) {
  return std::make_unique<TNullWaveSystem>(kInputs, kOutputs, record);
}

// Counts the frames of a capture thread and checks each has the same size.
struct FrameCounter {
  std::atomic<int> frames{0};
  std::atomic<int> wrongSize{0};
  std::atomic<bool> offThread{true};
  std::thread::id caller = std::this_thread::get_id();

  void Attach(TACMInThread &capture) {
    capture.OnData = [this](TACMInThread *sender, const char *, int size) {
      if (size != sender->BufferSize()) ++wrongSize;
      if (std::this_thread::get_id() == caller) offThread = false;
      ++frames;
    };
  }
};

TEST(WaveBufferSize, IsOneFrameOfTheCodecAndBounded) {
  struct Case {
    int ms;
    int bytes;
  };
  for (const Case c : {Case{20, 320}, Case{10, 160}, Case{30, 480}, Case{200, 1900}})
    EXPECT_EQ(WaveBufferSize(kPcm, c.ms), c.bytes) << c.ms << " ms";
  // A byte rate that rounds to nothing per millisecond falls back to two blocks.
  TWaveFormatEx slow = kPcm;
  slow.nAvgBytesPerSec = 400;
  EXPECT_EQ(WaveBufferSize(slow, 20), 4);
}

TEST(WaveErrorText, NamesTheOperationThenTheCode) {
  EXPECT_EQ(WaveErrorText(QStringLiteral("WaveIn-Open"), 2),
            QStringLiteral("WaveIn-Open The specified resource does not exist."));
  EXPECT_EQ(WaveErrorText(QStringLiteral("WaveOutOpen"), 32),
            QStringLiteral("WaveOutOpen Unsupported audio format."));
  EXPECT_EQ(WaveErrorText(QStringLiteral("WaveIn-Start"), 99),
            QStringLiteral("WaveIn-Start raised an unknown error (code #99)"));
}

TEST(WaveDeviceLists, ListDevicesAfterTheDefaultAndFindThemByExactName) {
  const TWaveSystemOverride devices(NullSystem());
  QStringList list;
  EXPECT_EQ(ListWaveOutDevices(list), 3);
  EXPECT_EQ(list, (QStringList{kDefaultDeviceName} << kOutputs << kAllDevicesName));
  EXPECT_EQ(ListWaveOutDevices(list, true), 0);
  EXPECT_EQ(list, QStringList{kDefaultDeviceName} << kOutputs);
  EXPECT_EQ(ListWaveInDevices(list), 0);
  EXPECT_EQ(list, QStringList{kDefaultDeviceName} << kInputs);

  struct Case {
    QString name;
    bool output;
    int found;
  };
  const Case cases[] = {
      {kDefaultDeviceName, true, kWaveDeviceDefault},
      {kDefaultDeviceName, false, kWaveDeviceDefault},
      {kAllDevicesName, true, kWaveDeviceAll},
      {QStringLiteral("Наушники"), true, 1},
      {QStringLiteral("наушники"), true, kWaveDeviceMissing},
      {QStringLiteral("Line In"), false, 1},
      {QStringLiteral("Line In"), true, kWaveDeviceMissing},
      {QString(), false, kWaveDeviceMissing},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindWaveDevice(c.name, c.output), c.found) << c.name.toStdString();

  EXPECT_EQ(FindWaveOutDevice(QStringLiteral("Динамики"), kDefaultWaveDevice), 0);
  EXPECT_EQ(FindWaveOutDevice(kDefaultDeviceName, kDefaultWaveDevice), kDefaultWaveDevice);
  EXPECT_EQ(FindWaveOutDevice(kAllDevicesName, 7), 7);
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("Микрофон (USB)"), kDefaultWaveDevice), 0);
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("Нет такого"), kDefaultWaveDevice), kDefaultWaveDevice);
}

TEST(WaveDeviceLists, WithoutDevicesReportNoneAndLeaveTheListAlone) {
  const TWaveSystemOverride devices(
      std::make_unique<TNullWaveSystem>(QStringList(), QStringList()));
  QStringList list{QStringLiteral("как было")};
  EXPECT_EQ(ListWaveOutDevices(list), -1);
  EXPECT_EQ(ListWaveInDevices(list), -1);
  EXPECT_EQ(list, QStringList{QStringLiteral("как было")});
  for (const QString &name : {kDefaultDeviceName, kAllDevicesName, QStringLiteral("Динамики")}) {
    EXPECT_EQ(FindWaveDevice(name, true), kWaveDeviceMissing);
    EXPECT_EQ(FindWaveDevice(name, false), kWaveDeviceMissing);
  }
}

// The capture component gets its buffers on the making thread, one per DurationMs, each
// of the buffer size.
TEST(ACMIn, NullDeviceFillsBuffersOfDurationAtTheDevicePace) {
  const TWaveSystemOverride devices(NullSystem());
  TACMIn capture;
  capture.SetNumBuffers(100);
  EXPECT_EQ(capture.NumBuffers(), TACMIn::kMaxBuffers);
  capture.SetNumBuffers(4);
  std::vector<int> sizes;
  capture.OnBufferFull = [&](TACMIn *sender, const char *, int size) {
    EXPECT_EQ(sender, &capture);
    sizes.push_back(size);
  };
  QElapsedTimer clock;
  clock.start();
  capture.Open(kPcm, kDefaultWaveDevice);
  EXPECT_EQ(capture.BufferSize(), 320);
  constexpr int kFrames = 25;
  ASSERT_TRUE(QTest::qWaitFor([&] { return capture.Position() >= kFrames; }, 5000));
  const qint64 elapsed = clock.elapsed();
  EXPECT_GE(elapsed, kFrames * 20 - 1);
  EXPECT_LE(elapsed, kFrames * 20 + kLateSlackMs);
  EXPECT_EQ(capture.BufferInSize(), 320);
  EXPECT_EQ(sizes, std::vector<int>(sizes.size(), 320));
  capture.Close();
  EXPECT_FALSE(capture.Opened());
  EXPECT_EQ(capture.BufferInSize(), 0);
  // Buffers reported before the close are dropped with the device.
  const int atClose = capture.Position();
  QCoreApplication::processEvents();
  EXPECT_EQ(capture.Position(), atClose);
}

// A handler that closes the component ends the delivery there.
TEST(ACMIn, HandlerMayCloseTheComponent) {
  const TWaveSystemOverride devices(NullSystem());
  TACMIn capture;
  capture.SetDurationMs(10);
  capture.OnBufferFull = [](TACMIn *sender, const char *, int) { sender->Close(); };
  capture.Open(kPcm, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.Opened(); }, 5000));
  EXPECT_EQ(capture.Position(), 1);
}

// One frame of each codec's length, handed on the capture thread at the device's pace.
TEST(ACMInThread, NullDeviceHandsCodecFramesAtTheDevicePace) {
  const TWaveSystemOverride devices(NullSystem());
  struct Case {
    int frameMs;
    int bytes;
  };
  for (const Case c : {Case{20, 320}, Case{10, 160}, Case{30, 480}}) {
    SCOPED_TRACE(c.frameMs);
    TACMInThread capture;
    capture.SetFrameMs(c.frameMs);
    FrameCounter counter;
    counter.Attach(capture);
    const int frames = 300 / c.frameMs;
    QElapsedTimer clock;
    clock.start();
    capture.Open(kPcm, kDefaultWaveDevice);
    EXPECT_EQ(capture.BufferSize(), c.bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.frames >= frames; }, 5000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, frames * c.frameMs - 1);
    EXPECT_LE(elapsed, frames * c.frameMs + kLateSlackMs);
    EXPECT_EQ(counter.wrongSize, 0);
    EXPECT_TRUE(counter.offThread);
  }
}

// Closing does not wait for the frame being recorded, and nothing is handed after.
TEST(ACMInThread, CloseIsPromptAndEndsTheHandler) {
  const TWaveSystemOverride devices(NullSystem());
  TACMInThread capture;
  capture.SetFrameMs(100);
  FrameCounter counter;
  counter.Attach(capture);
  capture.Open(kPcm, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.frames >= 1; }, 5000));
  QElapsedTimer clock;
  clock.start();
  capture.Close();
  EXPECT_LT(clock.elapsed(), 60);
  EXPECT_FALSE(capture.Opened());
  const int atClose = counter.frames;
  capture.Close();  // closing again does nothing
  EXPECT_EQ(counter.frames, atClose);
  // And it opens again.
  capture.SetFrameMs(10);
  capture.Open(kPcm, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.frames >= atClose + 3; }, 5000));
}

TEST(ACMInThread, FailedOpenRaisesWithTheOperationAndStaysClosed) {
  const TWaveSystemOverride devices(NullSystem());
  TACMInThread capture;
  try {
    capture.Open(kPcm, 2);
    FAIL() << "opened a device that does not exist";
  } catch (const EACMIn &error) {
    EXPECT_EQ(error.Message(),
              QStringLiteral("WaveIn-Open The specified resource does not exist."));
  }
  EXPECT_FALSE(capture.Opened());
  TACMIn component;
  TWaveFormatEx compressed = kPcm;
  compressed.wFormatTag = 49;
  try {
    component.Open(compressed, kDefaultWaveDevice);
    FAIL() << "opened a format the device does not take";
  } catch (const EACMIn &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("WaveIn-Open Unsupported audio format."));
  }
  EXPECT_FALSE(component.Opened());
}

// A steady stream of equal frames, each written when one has played as the receive
// thread does, runs on the same few buffers; a frame of another size plays in a buffer of
// its own. The device plays everything in order and as long as it lasts.
TEST(ACMOut, SteadyFramesReuseBuffersAndPlayInOrder) {
  const TWaveSystemOverride devices(NullSystem(true));
  auto &system = static_cast<TNullWaveSystem &>(devices.System());
  TACMOut player;
  EXPECT_EQ(player.EmptyBufSize(), 0);
  player.Write("x", 1);  // closed: nothing
  EXPECT_EQ(player.QueuedCount(), 0);
  player.Open(kPcm, 1);

  constexpr int kFrames = 12;
  constexpr int kInFlight = 3;
  QByteArray expected;
  int written = 0;
  auto writeNext = [&] {
    const QByteArray frame(320, static_cast<char>('a' + written));
    expected += frame;
    player.Write(frame.constData(), static_cast<int>(frame.size()));
    ++written;
  };
  std::set<TWaveHeader *> headers;
  int played = 0;
  player.OnBufferPlayed = [&](TACMOut *sender, TWaveHeader *header) {
    EXPECT_EQ(sender, &player);
    headers.insert(header);
    ++played;
    if (written < kFrames) writeNext();
  };
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kInFlight; ++i) writeNext();
  EXPECT_EQ(player.EmptyBufSize(), 320);
  ASSERT_TRUE(QTest::qWaitFor([&] { return played == kFrames; }, 5000));
  EXPECT_GE(clock.elapsed(), kFrames * 20 - 1);
  EXPECT_LE(static_cast<int>(headers.size()), kInFlight + 1);
  EXPECT_EQ(player.QueuedCount(), 0);

  const QByteArray odd(100, 'z');
  expected += odd;
  player.Write(odd.constData(), static_cast<int>(odd.size()));
  EXPECT_EQ(player.QueuedCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.QueuedCount() == 0; }, 5000));
  EXPECT_EQ(player.EmptyBufSize(), 320);
  EXPECT_EQ(system.Played(1), expected);
  EXPECT_TRUE(system.Played(0).isEmpty());
  player.Close();
  EXPECT_FALSE(player.Opened());
}

// Frames written from another thread while the component closes on this one: nothing is
// played after the close and nothing breaks.
TEST(ACMOut, WritesFromAnotherThreadMeetACloseSafely) {
  const TWaveSystemOverride devices(NullSystem());
  TACMOut player;
  player.Open(kPcm, kDefaultWaveDevice);
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    const QByteArray frame(160, '\1');
    while (!stop) {
      player.Write(frame.constData(), static_cast<int>(frame.size()));
      ++writes;
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return writes > 100; }, 5000));
  player.Close();
  EXPECT_EQ(player.QueuedCount(), 0);
  stop = true;
  writer.join();
  EXPECT_EQ(player.QueuedCount(), 0);
  try {
    player.Open(kPcm, 5);
    FAIL() << "opened a device that does not exist";
  } catch (const EACMOut &error) {
    EXPECT_EQ(error.Message(),
              QStringLiteral("WaveOutOpen The specified resource does not exist."));
  }
}

// Sound written faster than it plays: beyond the bound the oldest goes, the newest plays
// whole and in order, and what was dropped is counted to the byte.
TEST(ACMOut, BoundedPlayerDropsTheOldestAndCountsIt) {
  const TWaveSystemOverride devices(NullSystem(true));
  auto &system = static_cast<TNullWaveSystem &>(devices.System());
  TACMOut player;
  player.SetMaxQueuedMs(300);
  player.Open(kPcm, 0);
  constexpr int kBlock = 1600;  // 100 ms
  QByteArray written;
  for (int i = 0; i < 10; ++i) {
    const QByteArray block(kBlock, static_cast<char>('a' + i));
    player.Write(block.constData(), kBlock);
    written += block;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.QueuedCount() == 0; }, 5000));
  const QByteArray played = system.Played(0);
  EXPECT_GT(player.DroppedBytes(), 0);
  EXPECT_EQ(played.size() + player.DroppedBytes(), written.size());
  EXPECT_EQ(played.right(3 * kBlock), written.right(3 * kBlock));
}

// PortAudio as it finds this machine. Without a sound card it lists nothing, and the
// default device still opens: the null device stands in.
TEST(PortAudioDevices, WithoutSoundCardListNoneAndTheNullDeviceStandsIn) {
  const TWaveSystemOverride devices(std::make_unique<TPortAudioWaveSystem>());
  const auto &system = static_cast<const TPortAudioWaveSystem &>(devices.System());
  if (!system.InputDevices().isEmpty() || !system.OutputDevices().isEmpty())
    GTEST_SKIP() << "this machine has sound devices";
  QStringList list;
  EXPECT_EQ(ListWaveInDevices(list), -1);
  EXPECT_EQ(FindWaveDevice(kDefaultDeviceName, true), kWaveDeviceMissing);
  TACMInThread capture;
  FrameCounter counter;
  counter.Attach(capture);
  capture.Open(kPcm, kDefaultWaveDevice);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.frames >= 3; }, 5000));
  TACMOut player;
  player.Open(kPcm, kDefaultWaveDevice);
  player.Write(QByteArray(320, '\0').constData(), 320);
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.QueuedCount() == 0; }, 5000));
}

// ALSA's null devices stand in for a sound card, so capture and playback run their whole
// PortAudio path. The default is the system's default device, here the second of the list.
TEST(PortAudioDevices, AlsaNullDevicesListOpenCaptureAndPlay) {
  const ScopedEnv alsa("ALSA_CONFIG_PATH", OVANT_TEST_DATA_DIR "/alsa-null.conf");
  const TWaveSystemOverride devices(std::make_unique<TPortAudioWaveSystem>());
  const auto &system = static_cast<const TPortAudioWaveSystem &>(devices.System());
  ASSERT_TRUE(system.Started());
  const QStringList names{QStringLiteral("another"), QStringLiteral("default")};
  ASSERT_EQ(system.InputDevices(), names);
  ASSERT_EQ(system.OutputDevices(), names);
  EXPECT_EQ(system.DefaultInputDevice(), 1);
  EXPECT_EQ(system.DefaultOutputDevice(), 1);
  QStringList list;
  EXPECT_EQ(ListWaveOutDevices(list), 3);
  EXPECT_EQ(FindWaveDevice(QStringLiteral("another"), false), 0);

  for (const int device : {kDefaultWaveDevice, 0}) {
    SCOPED_TRACE(device);
    TACMInThread capture;
    FrameCounter counter;
    counter.Attach(capture);
    capture.Open(kPcm, device);
    TACMOut player;
    player.Open(kPcm, device);
    for (int i = 0; i < 5; ++i) player.Write(QByteArray(320, '\3').constData(), 320);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.frames >= 5; }, 5000));
    EXPECT_EQ(counter.wrongSize, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.QueuedCount() == 0; }, 5000));
  }
  TACMOut player;
  EXPECT_THROW(player.Open(kPcm, 2), EACMOut);
}

}  // namespace
