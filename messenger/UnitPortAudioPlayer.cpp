#include "messenger/UnitPortAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/UnitErrorGuard.h"
#include "core/UnitPortAudioLibrary.h"
#include "core/base/Exception.h"
#include "messenger/UnitWavFile.h"

namespace {

// The worker looks for a stop between chunks, so a chunk is as long as a stop may lag.
constexpr int kChunkMilliseconds = 20;
constexpr int kMinChunkFrames = 64;

void CheckPa(PaError error, const QString &fileName) {
  if (error == paNoError) return;
  throw Exception(QStringLiteral("Ошибка звукового устройства при воспроизведении %1: %2")
                      .arg(fileName, QString::fromLocal8Bit(PortAudio().GetErrorText(error))));
}

}  // namespace

struct TPortAudioPlayer::State {
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by mutex: the file waiting for the worker, and the end of the player.
  std::optional<QString> pending;
  bool quit = false;
  // Every play and stop takes a new ticket (under mutex); the sound started under an
  // older ticket ends before its next chunk. Read by the worker without the lock.
  std::atomic<unsigned> ticket{0};
  std::thread worker;

  bool Cancelled(unsigned mine) const { return ticket.load() != mine; }
  void Run();
  void PlayOne(const QString &fileName, unsigned mine);
};

void TPortAudioPlayer::State::Run() {
  for (;;) {
    QString fileName;
    unsigned mine = 0;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return quit || pending.has_value(); });
      if (quit) return;
      fileName = std::move(*pending);
      pending.reset();
      mine = ticket.load();
    }
    GuardBoundary("TPortAudioPlayer.PlayFileAsync", [&] { PlayOne(fileName, mine); });
  }
}

void TPortAudioPlayer::State::PlayOne(const QString &fileName, unsigned mine) {
  const TWavSound sound = LoadWavFile(fileName);
  if (Cancelled(mine)) return;
  // The default device, which is what the desktop's sound settings choose; the first
  // device of the list is often a card nobody listens to.
  const PaDeviceIndex device = PortAudio().GetDefaultOutputDevice();
  if (device == paNoDevice)
    throw Exception(QStringLiteral("Нет устройства вывода звука для %1").arg(fileName));
  const PaDeviceInfo *info = PortAudio().GetDeviceInfo(device);
  PaStreamParameters output{};
  output.device = device;
  output.channelCount = sound.Channels;
  output.sampleFormat = paInt16;
  output.suggestedLatency = info != nullptr ? info->defaultHighOutputLatency : 0.1;
  PaStream *stream = nullptr;
  CheckPa(PortAudio().OpenStream(&stream, nullptr, &output, sound.SampleRate,
                                 paFramesPerBufferUnspecified, paClipOff, nullptr, nullptr),
          fileName);
  // Closing a stream that still runs aborts it, which is what a failed write wants.
  TScopeExit close([stream] { PortAudio().CloseStream(stream); });
  CheckPa(PortAudio().StartStream(stream), fileName);
  const std::int64_t frames = sound.Frames();
  const std::int64_t chunk =
      std::max<std::int64_t>(kMinChunkFrames, sound.SampleRate * kChunkMilliseconds / 1000);
  for (std::int64_t at = 0; at < frames; at += chunk) {
    if (Cancelled(mine)) {
      PortAudio().AbortStream(stream);
      return;
    }
    const std::int64_t count = std::min(chunk, frames - at);
    const PaError written = PortAudio().WriteStream(
        stream, sound.Samples.data() + at * sound.Channels, static_cast<unsigned long>(count));
    // A late chunk is heard as a click, not a reason to give up the sound.
    if (written != paOutputUnderflowed) CheckPa(written, fileName);
  }
  CheckPa(PortAudio().StopStream(stream), fileName);
}

TPortAudioPlayer::TPortAudioPlayer() : d_(std::make_unique<State>()) {
  d_->worker = std::thread([state = d_.get()] { state->Run(); });
}

std::unique_ptr<TPortAudioPlayer> TPortAudioPlayer::Create(QString *reason) {
  // PortAudio counts its initialisations, so each player holds one of its own and the
  // soft-phone's use of the library is not disturbed.
  if (!LoadPortAudio()) {
    if (reason != nullptr) *reason = QStringLiteral("Не удалось загрузить библиотеку PortAudio");
    return nullptr;
  }
  const PaError started = PortAudio().Initialize();
  if (started != paNoError) {
    if (reason != nullptr) *reason = QString::fromLocal8Bit(PortAudio().GetErrorText(started));
    return nullptr;
  }
  if (PortAudio().GetDefaultOutputDevice() == paNoDevice) {
    PortAudio().Terminate();
    if (reason != nullptr) *reason = QStringLiteral("PortAudio не нашёл устройства вывода");
    return nullptr;
  }
  return std::unique_ptr<TPortAudioPlayer>(new TPortAudioPlayer());
}

TPortAudioPlayer::~TPortAudioPlayer() {
  {
    std::lock_guard lock(d_->mutex);
    d_->quit = true;
    ++d_->ticket;
  }
  d_->wake.notify_one();
  d_->worker.join();
  PortAudio().Terminate();
}

void TPortAudioPlayer::PlayFileAsync(const QString &fileName) {
  {
    std::lock_guard lock(d_->mutex);
    d_->pending = fileName;
    ++d_->ticket;
  }
  d_->wake.notify_one();
}

void TPortAudioPlayer::Stop() {
  std::lock_guard lock(d_->mutex);
  d_->pending.reset();
  ++d_->ticket;
}
