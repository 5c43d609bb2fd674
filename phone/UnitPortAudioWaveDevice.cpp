/*
 * Records and plays sound through PortAudio. The system object starts the library, lists the
 * devices of each direction and turns a list number into a PortAudio index, for which it opens a
 * stream object. From then on PortAudio's callback thread and the caller meet only in that
 * stream's byte buffer, guarded by lock_, and changed_ wakes a caller blocked in Read or
 * WaitPlayed. Streams must be destroyed before the system object, whose destructor terminates the
 * library.
 */
#include "phone/UnitPortAudioWaveDevice.h"

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/UnitPortAudioLibrary.h"
#include "phone/UnitNullWaveDevice.h"

namespace {

// Recorded sound kept while nobody reads is limited to a second; older sound goes first.
constexpr int kMaxBufferedSeconds = 1;

// OpenStream takes any nonzero result as a failure, so no error may map to zero.
int WaveErrorOf(PaError error) {
  switch (error) {
    case paNoError:
      return kWaveNoError;
    case paInvalidDevice:
      return kWaveErrBadDeviceId;
    case paDeviceUnavailable:
      return kWaveErrAllocated;
    case paBadStreamPtr:
      return kWaveErrInvalidHandle;
    case paNotInitialized:
    case paHostApiNotFound:
      return kWaveErrNoDriver;
    case paInsufficientMemory:
      return kWaveErrNoMem;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
      return kWaveErrBadFormat;
    default:
      return error;  // PortAudio's own codes are negative: reported as unknown codes
  }
}

// Any width other than 8 bits is opened as signed 16-bit samples. Without device info the
// suggested latency stays zero.
PaStreamParameters ParametersOf(PaDeviceIndex device, const TWaveFormatEx &format, bool input) {
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = format.nChannels;
  parameters.sampleFormat = format.wBitsPerSample == 8 ? paUInt8 : paInt16;
  const PaDeviceInfo *info = PortAudio().GetDeviceInfo(device);
  if (info != nullptr)
    parameters.suggestedLatency =
        input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  return parameters;
}

// Both streams run in PortAudio's callback mode: the callback only moves bytes between
// the device and a buffer under the stream's lock, so an abort from any thread is just a
// flag and never races a blocking PortAudio call.
class TPaStream : protected TWaveStreamWait {
 public:
  // Does not close the stream: by the time this runs, the derived fields used by the callback are
  // gone. Each derived destructor therefore calls CloseStream itself.
  virtual ~TPaStream() = default;

 protected:
  // Closing stops the callback; it must come before the fields it uses go.
  void CloseStream() {
    if (stream_ != nullptr) PortAudio().CloseStream(stream_);
    stream_ = nullptr;
  }
  PaStream *stream_ = nullptr;
};

class TPaWaveIn : public TWaveInStream, private TPaStream {
 public:
  // 8000 Hz, 16-bit mono gives a limit of 16000 bytes.
  explicit TPaWaveIn(const TWaveFormatEx &format)
      : blockAlign_(format.nBlockAlign), limit_(format.nAvgBytesPerSec * kMaxBufferedSeconds) {}
  ~TPaWaveIn() override { CloseStream(); }

  PaError Open(PaDeviceIndex device, const TWaveFormatEx &format) {
    const PaStreamParameters input = ParametersOf(device, format, true);
    // PortAudio keeps the this pointer for the callback, so the object must stay at its address
    // while the stream is open.
    const PaError opened =
        PortAudio().OpenStream(&stream_, &input, nullptr, format.nSamplesPerSec,
                               paFramesPerBufferUnspecified, paClipOff, Callback, this);
    if (opened != paNoError) {
      stream_ = nullptr;
      return opened;
    }
    // If starting fails, stream_ stays set and the destructor closes it.
    return PortAudio().StartStream(stream_);
  }

  // Blocks until the whole request is buffered; there are no partial reads. The request must not
  // exceed limit_, because the callback keeps no more than about that much. An abort wins even
  // when enough sound is waiting.
  bool Read(char *data, int bytes) override {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return aborted_ || buffered_.size() >= bytes; });
    if (aborted_) return false;
    std::memcpy(data, buffered_.constData(), static_cast<std::size_t>(bytes));
    buffered_.remove(0, bytes);
    return true;
  }

  void Abort() override { AbortWaits(); }

 private:
  static int Callback(const void *input, void *, unsigned long frames,
                      const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
    auto *self = static_cast<TPaWaveIn *>(user);
    const auto bytes = static_cast<qsizetype>(frames) * self->blockAlign_;
    {
      std::lock_guard lock(self->lock_);
      if (input != nullptr) {
        self->buffered_.append(static_cast<const char *>(input), bytes);
      } else {
        self->buffered_.append(bytes, '\0');
      }
      const qsizetype excess = self->buffered_.size() - self->limit_;
      // Rounds down to whole blocks so that the samples stay aligned: with blocks of 4 bytes, an
      // excess of 10 removes 8.
      if (excess > 0) self->buffered_.remove(0, excess - excess % self->blockAlign_);
    }
    // Notified after the lock is released, so the woken reader does not run straight into it.
    self->changed_.notify_all();
    return paContinue;
  }

  const int blockAlign_;
  const qsizetype limit_;
  QByteArray buffered_;  // recorded, not yet read; under lock_
};

// played_ counts the queued bytes that have left the queue, whether taken by the device or
// trimmed. Silence filled in by the callback is not counted.
class TPaWaveOut : public TWaveOutStream, private TPaStream {
 public:
  // Unsigned 8-bit samples rest at their midpoint 0x80, signed 16-bit samples at 0.
  explicit TPaWaveOut(const TWaveFormatEx &format)
      : blockAlign_(format.nBlockAlign), silence_(format.wBitsPerSample == 8 ? 0x80 : 0) {}
  ~TPaWaveOut() override { CloseStream(); }

  PaError Open(PaDeviceIndex device, const TWaveFormatEx &format) {
    const PaStreamParameters output = ParametersOf(device, format, false);
    const PaError opened =
        PortAudio().OpenStream(&stream_, nullptr, &output, format.nSamplesPerSec,
                               paFramesPerBufferUnspecified, paClipOff, Callback, this);
    if (opened != paNoError) {
      stream_ = nullptr;
      return opened;
    }
    return PortAudio().StartStream(stream_);
  }

  // Never waits for room and sets no limit; the caller holds the queue down by pacing itself with
  // WaitPlayed or by calling Trim.
  void Queue(const char *data, int bytes) override {
    std::lock_guard lock(lock_);
    queued_.append(data, bytes);
  }

  // The total is counted from the opening of the stream, not from this call: after two blocks of
  // 320 bytes, waiting for 640 waits for both. It is reached when the device takes the bytes,
  // which is slightly before they are heard.
  bool WaitPlayed(std::int64_t total) override {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return aborted_ || played_ >= total; });
    return !aborted_;
  }

  std::int64_t Trim(std::int64_t keep) override {
    std::int64_t drop = 0;
    {
      std::lock_guard lock(lock_);
      const std::int64_t size = queued_.size();
      if (size <= keep) return 0;
      // Rounds up to whole blocks, so slightly less than keep may remain: with 1000 bytes queued,
      // keep 301 and blocks of 2, it drops 700 and leaves 300. The minimum covers a queue that
      // ends in a partial block.
      drop = std::min(size, (size - keep + blockAlign_ - 1) / blockAlign_ * blockAlign_);
      queued_.remove(0, static_cast<qsizetype>(drop));
      // Dropped bytes count as played; otherwise a WaitPlayed for a total that includes them would
      // never be satisfied.
      played_ += drop;
    }
    changed_.notify_all();
    return drop;
  }

  void Abort() override { AbortWaits(); }

 private:
  static int Callback(const void *, void *output, unsigned long frames,
                      const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
    auto *self = static_cast<TPaWaveOut *>(user);
    const auto bytes = static_cast<qsizetype>(frames) * self->blockAlign_;
    auto *out = static_cast<char *>(output);
    {
      std::lock_guard lock(self->lock_);
      const qsizetype taken = std::min(bytes, self->queued_.size());
      std::memcpy(out, self->queued_.constData(), static_cast<std::size_t>(taken));
      // When the queue runs short the rest is silence: of 320 bytes wanted with 200 queued, 120
      // are filled and played_ grows by 200.
      std::memset(out + taken, self->silence_, static_cast<std::size_t>(bytes - taken));
      self->queued_.remove(0, taken);
      self->played_ += taken;
    }
    self->changed_.notify_all();
    return paContinue;
  }

  const int blockAlign_;
  const int silence_;
  QByteArray queued_;        // queued, not yet played; under lock_
  std::int64_t played_ = 0;  // under lock_
};

}  // namespace

TPortAudioWaveSystem::TPortAudioWaveSystem() {
  started_ = LoadPortAudio() && PortAudio().Initialize() == paNoError;
  // Leaves both lists empty, which lets the default still open as a null device.
  if (!started_) return;
  const PaDeviceIndex count = PortAudio().GetDeviceCount();
  for (PaDeviceIndex index = 0; index < count; ++index) {
    const PaDeviceInfo *info = PortAudio().GetDeviceInfo(index);
    if (info == nullptr) continue;
    const QString name = QString::fromUtf8(info->name);
    // A device with both directions enters both lists, usually under different numbers. Index and
    // name are added together, so a position means the same device in both.
    if (info->maxInputChannels > 0) {
      inputs_.push_back(index);
      inputNames_.append(name);
    }
    if (info->maxOutputChannels > 0) {
      outputs_.push_back(index);
      outputNames_.append(name);
    }
  }
}

TPortAudioWaveSystem::~TPortAudioWaveSystem() {
  // Terminate must match a successful Initialize, so a failed start skips it.
  if (started_) PortAudio().Terminate();
}

namespace {

// The PortAudio device for a device number of the list; paNoDevice when there is none.
PaDeviceIndex DeviceFor(int device, const std::vector<int> &list) {
  return device >= 0 && device < static_cast<int>(list.size())
             ? list[static_cast<std::size_t>(device)]
             : paNoDevice;
}

// Turns a PortAudio index back into a list number. paNoDevice is in no list and so also gives -1.
int NumberOf(PaDeviceIndex index, const std::vector<int> &list) {
  const auto found = std::find(list.begin(), list.end(), index);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// The caller's pointer is set only on success. On failure the new object is destroyed here, which
// closes a stream that opened but did not start.
template <class Stream, class Base>
int OpenStream(PaDeviceIndex index, const TWaveFormatEx &format, std::unique_ptr<Base> &stream) {
  if (index == paNoDevice) return kWaveErrBadDeviceId;
  auto opened = std::make_unique<Stream>(format);
  if (const int error = WaveErrorOf(opened->Open(index, format))) return error;
  stream = std::move(opened);
  return kWaveNoError;
}

}  // namespace

int TPortAudioWaveSystem::DefaultInputDevice() const {
  return started_ ? NumberOf(PortAudio().GetDefaultInputDevice(), inputs_) : -1;
}

int TPortAudioWaveSystem::DefaultOutputDevice() const {
  return started_ ? NumberOf(PortAudio().GetDefaultOutputDevice(), outputs_) : -1;
}

int TPortAudioWaveSystem::OpenInput(int device, const TWaveFormatEx &format,
                                    std::unique_ptr<TWaveInStream> &stream) {
  if (const int error = CheckWaveFormat(format)) return error;
  if (!started_ && device >= 0) return kWaveErrBadDeviceId;
  // Only the default falls back to silence; an explicit number with an empty list is still a bad
  // device id.
  if (inputs_.empty() && device < 0) {
    stream = MakeNullWaveInStream(format);
    return kWaveNoError;
  }
  // The default is the system's choice, not the first of the list, which is often a card
  // nobody listens to.
  if (device < 0) device = DefaultInputDevice();
  // If the system names no default, the number is still -1 here, DeviceFor gives paNoDevice and
  // the call fails with a bad device id.
  return OpenStream<TPaWaveIn>(DeviceFor(device, inputs_), format, stream);
}

int TPortAudioWaveSystem::OpenOutput(int device, const TWaveFormatEx &format,
                                     std::unique_ptr<TWaveOutStream> &stream) {
  if (const int error = CheckWaveFormat(format)) return error;
  if (!started_ && device >= 0) return kWaveErrBadDeviceId;
  // Follows OpenInput, but looks only at the outputs: a machine with just a microphone records for
  // real and plays into the null device.
  if (outputs_.empty() && device < 0) {
    stream = MakeNullWaveOutStream(format);
    return kWaveNoError;
  }
  if (device < 0) device = DefaultOutputDevice();
  return OpenStream<TPaWaveOut>(DeviceFor(device, outputs_), format, stream);
}
