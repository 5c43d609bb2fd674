/*
 * Turns the phone's call state into sound. A switched-on call sound or a rise in waiting calls
 * starts a timer, whose ticks make fresh players; a player opens a device, queues its bytes in 20
 * ms pieces and closes when the last one is reported done. It then moves to a second list, to be
 * deleted from the event loop. Call sounds and beeps share the list of players, so closing all
 * players cuts off both.
 */
#include "phone/UnitTelephonySounds.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "messenger/UnitWavFile.h"
#include "phone/UnitWaveDevices.h"
#include "phone/UnitWaveFormat.h"

namespace {

constexpr int kWriteMs = 20;
constexpr int kBeepRate = 8000;
// The beep's tone and gap, as loud as the call-progress sounds of an exchange are.
constexpr int kBeepFrequency = 400;
constexpr int kBeepAmplitude = 2560;
constexpr int kBeepToneMs = 200;
constexpr int kBeepGapMs = 100;

// Clamps first, since a bare cast would wrap a loud sample to the opposite sign, then stores the
// low byte first: 2560 (0x0A00) becomes 00 0A.
void AppendSample(QByteArray &stream, int value) {
  const auto sample = static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
  stream.append(static_cast<char>(sample & 0xFF));
  stream.append(static_cast<char>((sample >> 8) & 0xFF));
}

int SampleCount(int durationMs) { return durationMs * kBeepRate / 1000; }

}  // namespace

QString TelephonySoundFile(const QString &name) {
  return GetProgramFolder() + QStringLiteral("Sounds/") + name;
}

// ---- one player -----------------------------------------------------------------------

TPlayOneFile::~TPlayOneFile() {
  OnFinished = nullptr;
}

void TPlayOneFile::PlayFile(int device, const QString &fileName) {
  // A player serves one sound: a second call while the device is open ends the first and does not
  // start the new one.
  if (Opened()) {
    Finish();
    return;
  }
  TWavSound sound;
  try {
    sound = LoadWavFile(fileName);
  } catch (const Exception &error) {
    WriteLog(error.Message());
    Finish();
    return;
  }
  // The reader gives 16-bit samples whatever the file held; they play as such.
  TWaveFormatEx format;
  format.wFormatTag = 1;
  format.nChannels = static_cast<std::uint16_t>(sound.Channels);
  format.nSamplesPerSec = static_cast<std::uint32_t>(sound.SampleRate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<std::uint16_t>(sound.Channels * 2);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  Play(device, format, reinterpret_cast<const char *>(sound.Samples.data()),
       static_cast<int>(sound.Samples.size() * sizeof(std::int16_t)));
}

void TPlayOneFile::PlayStream(int device, const TWaveFormatEx &format, const QByteArray &bytes) {
  if (Opened()) {
    Finish();
    return;
  }
  Play(device, format, bytes.constData(), static_cast<int>(bytes.size()));
}

void TPlayOneFile::Play(int device, const TWaveFormatEx &format, const char *data, int size) {
  const bool played = GuardBoundary("TPlayOneFile.PlayFile", [&] {
    Open(format, device);
    const int step = WaveBufferSize(format, kWriteMs);
    if (step <= 0) throw Exception(QStringLiteral("Звук не воспроизводится: пустой формат"));
    for (int at = 0; at < size; at += step) Write(data + at, std::min(step, size - at));
  });
  // Empty data queues nothing, so no buffer report would come to end the player; it has to finish
  // here, as after a failure.
  if (!played || QueuedCount() == 0) Finish();
}

void TPlayOneFile::BufferDone(TWaveHeader *header) {
  TACMOut::BufferDone(header);
  if (!finished_ && QueuedCount() == 0) Finish();
}

void TPlayOneFile::Finish() {
  if (finished_) return;
  // Set before Close, so that a buffer reported done during the close does not enter here again
  // and OnFinished runs once.
  finished_ = true;
  GuardBoundary("TPlayOneFile.Close", [this] { Close(); });
  if (OnFinished) OnFinished(this);
}

// ---- the manager ----------------------------------------------------------------------

TPlayManager::TPlayManager() : receiver_(std::make_unique<QObject>()) {}

TPlayManager::~TPlayManager() {
  for (auto &player : players_) player->OnFinished = nullptr;
  players_.clear();
  finished_.clear();
}

TPlayOneFile *TPlayManager::NewPlayer() {
  players_.push_back(std::make_unique<TPlayOneFile>());
  TPlayOneFile *player = players_.back().get();
  player->OnFinished = [this](TPlayOneFile *done) { PlayerFinished(done); };
  return player;
}

void TPlayManager::PlayerFinished(TPlayOneFile *player) {
  const auto found = std::find_if(players_.begin(), players_.end(),
                                  [player](const auto &listed) { return listed.get() == player; });
  if (found == players_.end()) return;
  // The player may still be on the stack (its last buffer's report): freed a turn later.
  finished_.push_back(std::move(*found));
  players_.erase(found);
  // The receiver is the context of the queued call: when the manager is destroyed first, the call
  // is dropped instead of touching a dead list.
  QMetaObject::invokeMethod(receiver_.get(), [this] { finished_.clear(); }, Qt::QueuedConnection);
}

int TPlayManager::PlayerCount() const { return static_cast<int>(players_.size()); }

void TPlayManager::CloseAll() {
  // Each close takes its player out of the list.
  while (!players_.empty()) {
    TPlayOneFile *player = players_.back().get();
    GuardBoundary("TPlayManager.CloseAll", [player] { player->Close(); });
    // If the close led to Finish, the player has already left the list; otherwise it is retired
    // here. The pointer is still good after Close, because retired players are freed only on a
    // later turn.
    if (!player->Finished()) {
      player->OnFinished = nullptr;
      PlayerFinished(player);
    }
  }
}

void TPlayManager::PlaySound(const QString &fileName, const QString &deviceName) {
  if (!QFileInfo::exists(fileName)) return;
  const int devices = static_cast<int>(CurrentWaveSystem().OutputDevices().size());
  if (devices == 0) return;
  const int found = FindWaveDevice(deviceName, true);
  if (found == kWaveDeviceAll) {
    for (int device = 0; device < devices; ++device) NewPlayer()->PlayFile(device, fileName);
  } else if (found >= 0) {
    NewPlayer()->PlayFile(found, fileName);
  } else if (found == kWaveDeviceDefault || !deviceName.isEmpty()) {
    NewPlayer()->PlayFile(0, fileName);
  }
}

// ---- call-progress sounds -------------------------------------------------------------

TPlayTelephonyEvents::TPlayTelephonyEvents()
    : soundsDevice_(kDefaultDeviceName),
      ringDevice_(kDefaultDeviceName),
      repeatTimer_(std::make_unique<QTimer>()),
      beepTimer_(std::make_unique<QTimer>()) {
  QObject::connect(repeatTimer_.get(), &QTimer::timeout, repeatTimer_.get(),
                   [this] { GuardBoundary("TPlayTelephonyEvents.Repeat", [this] { Repeat(); }); });
  QObject::connect(beepTimer_.get(), &QTimer::timeout, beepTimer_.get(),
                   [this] { GuardBoundary("TPlayTelephonyEvents.Beep", [this] { BeepTick(); }); });
}

TPlayTelephonyEvents::~TPlayTelephonyEvents() {
  repeatTimer_.reset();
  beepTimer_.reset();
  CloseAll();
}

bool TPlayTelephonyEvents::RepeatActive() const { return repeatTimer_->isActive(); }
bool TPlayTelephonyEvents::BeepActive() const { return beepTimer_->isActive(); }

// Leaves the beep timer and the waiting count alone: a beep being played is cut off, but the later
// beeps of its series still come.
void TPlayTelephonyEvents::StopAll() {
  busy_ = ringBack_ = ringIn_ = false;
  repeatCount_ = 0;
  repeatTimer_->stop();
  CloseAll();
}

// At most one of the three flags is on. Asking for the present state returns at once, so a ring is
// not restarted, and switching off a sound that is off does not silence another. The flag is set
// after StopAll because StopAll clears all three. The first play does not wait for the timer.
void TPlayTelephonyEvents::Switch(bool &flag, bool on, int intervalMs) {
  if (flag == on) return;
  StopAll();
  flag = on;
  if (!on) return;
  repeatTimer_->start(intervalMs);
  Repeat();
}

void TPlayTelephonyEvents::SetBusy(bool on) { Switch(busy_, on, kBusyIntervalMs); }
void TPlayTelephonyEvents::SetRingBack(bool on) { Switch(ringBack_, on, kRingIntervalMs); }
void TPlayTelephonyEvents::SetRingIn(bool on) { Switch(ringIn_, on, kRingIntervalMs); }

void TPlayTelephonyEvents::Repeat() {
  ++repeatCount_;
  if (busy_) {
    // Busy plays at 0, 800, 1600 and 2400 ms; the fifth call, at 3200 ms, only stops the timer.
    // busy_ stays on, so another SetBusy(true) is ignored until the sound has been switched off.
    if (repeatCount_ > kBusyPlays) {
      repeatTimer_->stop();
      return;
    }
    PlaySound(BusyFile, soundsDevice_);
  } else if (ringIn_) {
    PlaySound(RingInFile, ringDevice_);
  } else if (ringBack_) {
    PlaySound(RingBackFile, soundsDevice_);
  }
}

void TPlayTelephonyEvents::SetWaitingCalls(int count) {
  if (count == waitingCalls_) return;
  // A rise starts a new series even in the middle of one: going from 1 to 2 calls counts again
  // from zero. A fall from 2 to 1 lets the running series go on, and 0 stops it.
  const bool rises = count > waitingCalls_;
  waitingCalls_ = count;
  if (rises) {
    beepCount_ = 0;
    beepTimer_->start(kBeepIntervalMs);
    BeepTick();
  } else if (count <= 0) {
    beepTimer_->stop();
  }
}

void TPlayTelephonyEvents::BeepTick() {
  ++beepCount_;
  // The timer stops on the fourth tick, but that tick still beeps: with the immediate first one,
  // beeps come at 0, 4.5, 9 and 13.5 s.
  if (beepCount_ >= kBeeps) beepTimer_->stop();
  if (waitingCalls_ <= 0) return;
  if (CurrentWaveSystem().OutputDevices().isEmpty()) return;
  TWaveFormatEx format;
  FillPCMFormat(format);
  NewPlayer()->PlayStream(FindWaveOutDevice(soundsDevice_, 0), format, MakeBeep());
}

void TPlayTelephonyEvents::GenerateTone(QByteArray &stream, int frequency, int amplitude,
                                        int durationMs) {
  const int count = SampleCount(durationMs);
  // At 400 Hz one period is 8000 / 400 = 20 samples, with the peak at k = 5. The 1600 samples of a
  // 200 ms tone are 80 whole periods, so it ends close to zero, without a click.
  for (int k = 0; k < count; ++k)
    AppendSample(stream, static_cast<int>(std::sin(2 * std::numbers::pi * frequency * k / kBeepRate) *
                                          amplitude));
}

void TPlayTelephonyEvents::GenerateNoise(QByteArray &stream, int amplitude, int durationMs) {
  const int count = SampleCount(durationMs);
  QRandomGenerator *random = QRandomGenerator::global();
  for (int k = 0; k < count; ++k) {
    const double value = random->generateDouble() * amplitude;
    AppendSample(stream, static_cast<int>(random->bounded(2) ? value : -value));
  }
}

QByteArray TPlayTelephonyEvents::MakeBeep() {
  QByteArray stream;
  GenerateTone(stream, kBeepFrequency, kBeepAmplitude, kBeepToneMs);
  // Noise of amplitude 0 is 800 zero samples. The whole beep is 1600 + 800 + 1600 = 4000 samples,
  // 8000 bytes or half a second.
  GenerateNoise(stream, 0, kBeepGapMs);
  GenerateTone(stream, kBeepFrequency, kBeepAmplitude, kBeepToneMs);
  return stream;
}
