/*
 * Lists and finds wave devices and runs sound through them in buffers, by two ways of capture and
 * one of playback. TACMIn and TACMOut have the device's reports posted to a receiver object's
 * thread, while TACMInThread wakes a thread of its own. A captured buffer goes to the handler, is
 * cleared and returns to the device; a played one is kept for reuse or freed. In all three, the
 * handle must go before the buffers whose addresses it was given. Generation numbers keep posted
 * reports from touching a later opening.
 */
#include "phone/UnitSoundInOut.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/UnitErrorGuard.h"
#include "phone/UnitAudioSession.h"
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitWaveHandles.h"

namespace {

constexpr int kMaxWaveBufferSize = 1900;

// Gives the position in the list, or -1 when the name is not there; the match is exact and
// case-sensitive.
int FindInList(const QString &name, const QStringList &devices) {
  return static_cast<int>(devices.indexOf(name));
}

std::unique_ptr<TWaveHeader> NewHeader(int size) {
  auto header = std::make_unique<TWaveHeader>();
  header->Data.assign(static_cast<std::size_t>(size), '\0');
  header->BufferLength = size;
  return header;
}

// Cleared and set to the full length again before it goes back to the device.
void Rearm(TWaveHeader &header, int size) {
  std::fill(header.Data.begin(), header.Data.end(), '\0');
  header.BufferLength = size;
  header.BytesRecorded = 0;
}

// A device's report carried to the receiver's thread, where the component lives. The
// receiver goes with its component, and with it the reports still on the way.
TWaveDoneEvent PostedTo(QObject *receiver, std::function<void(TWaveHeader *)> handle) {
  // The header travels as a bare pointer and may be freed before the queued call runs. The handler
  // must therefore check that its opening is still current before it reads through the pointer.
  return [receiver, handle = std::move(handle)](TWaveHeader *header) {
    QMetaObject::invokeMethod(
        receiver, [handle, header] { handle(header); }, Qt::QueuedConnection);
  };
}

// The session's level as a gain on the samples, in place: 16-bit signed or 8-bit
// unsigned around 128.
void ApplyGain(char *data, int size, int bits, double gain) {
  // Silence is 128 in 8-bit sound, so the gain works on the distance from it: 200 at gain 0.5
  // becomes 72 * 0.5 + 128 = 164.
  if (bits == 8) {
    auto *samples = reinterpret_cast<unsigned char *>(data);
    for (int i = 0; i < size; ++i)
      samples[i] = static_cast<unsigned char>(std::lround((samples[i] - 128) * gain) + 128);
    return;
  }
  // Each sample is put together from its low and high byte, whatever the alignment of data. The
  // bytes 18 FC are -1000; at gain 0.5 that gives -500, stored as 0C FE. An odd last byte is left
  // alone. The result fits 16 bits because Write calls this only for a gain below 1.
  for (int i = 0; i + 1 < size; i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(data[i]) |
                                                  (static_cast<unsigned char>(data[i + 1]) << 8));
    const auto scaled = static_cast<std::int16_t>(std::lround(sample * gain));
    data[i] = static_cast<char>(scaled & 0xFF);
    data[i + 1] = static_cast<char>((scaled >> 8) & 0xFF);
  }
}

// A failed device call closes the capture first; what the close raises is only logged.
template <class Capture>
[[noreturn]] void CloseAndRaise(Capture &capture, int code, const char *operation) {
  GuardBoundary("TACMIn.Close", [&capture] { capture.Close(); });
  throw EACMIn(WaveErrorText(QString::fromLatin1(operation), code));
}

}  // namespace

// Returns -1 and leaves the list untouched when there is no device. Otherwise the result is the
// index of the last entry if that is the one for all devices: two devices make four entries and
// give 3. Without that entry it is 0, the default device's place.
int ListWaveOutDevices(QStringList &list, bool withoutAll) {
  const QStringList devices = CurrentWaveSystem().OutputDevices();
  if (devices.isEmpty()) return -1;
  list.clear();
  list << kDefaultDeviceName << devices;
  if (withoutAll) return 0;
  list << kAllDevicesName;
  return static_cast<int>(list.size()) - 1;
}

int ListWaveInDevices(QStringList &list) {
  const QStringList devices = CurrentWaveSystem().InputDevices();
  if (devices.isEmpty()) return -1;
  list.clear();
  list << kDefaultDeviceName << devices;
  return 0;
}

int FindWaveDevice(const QString &name, bool output) {
  TWaveSystem &system = CurrentWaveSystem();
  const QStringList devices = output ? system.OutputDevices() : system.InputDevices();
  // Comes before the special names, so that even the default device counts as missing when the
  // system has none.
  if (devices.isEmpty()) return kWaveDeviceMissing;
  if (name == kDefaultDeviceName) return kWaveDeviceDefault;
  if (name == kAllDevicesName) return kWaveDeviceAll;
  return FindInList(name, devices);
}

// The names for the default and for all devices get no special treatment here, unlike in
// FindWaveDevice; a name that no device bears gives byDefault.
int FindWaveOutDevice(const QString &name, int byDefault) {
  const int found = FindInList(name, CurrentWaveSystem().OutputDevices());
  return found >= 0 ? found : byDefault;
}

int FindWaveInDevice(const QString &name, int byDefault) {
  const int found = FindInList(name, CurrentWaveSystem().InputDevices());
  return found >= 0 ? found : byDefault;
}

int WaveBufferSize(const TWaveFormatEx &format, int durationMs) {
  // nearbyint rounds halves to the even neighbour, as every rounding of the phone does.
  int size = static_cast<int>(std::nearbyint(format.nAvgBytesPerSec / 1000.0)) * durationMs;
  // A buffer has to hold more than one block of the format. With 1625 bytes a second, a block of
  // 65 and 20 ms, the rounded rate 2 gives 40 bytes, so the size becomes 130. A rate of 16000
  // gives 320 and is left as it is.
  if (format.nBlockAlign >= size) size = 2 * format.nBlockAlign;
  return std::min(size, kMaxWaveBufferSize);
}

// The known texts begin with a blank because they are joined straight to the operation:
// "WaveIn-Open" with code 4 reads "WaveIn-Open The specified resource is already in use."
QString WaveErrorText(const QString &operation, int code) {
  const char *text = nullptr;
  switch (code) {
    case 2:
      text = " The specified resource does not exist.";
      break;
    case 4:
      text = " The specified resource is already in use.";
      break;
    case 5:
      text = " The specified handle is invalid.";
      break;
    case 6:
      text = " A suitable driver is not available to provide valid format selections.";
      break;
    case 7:
      text = " The system is unable to allocate resources.";
      break;
    case 10:
      text = " At least one flag is invalid.";
      break;
    case 11:
      text = " At least one parameter is invalid.";
      break;
    case 32:
      text = " Unsupported audio format.";
      break;
    case 35:
      text = " The specified device does not support asynchronous operation.";
      break;
    case 512:
      text = " The requested operation cannot be performed.";
      break;
    case 513:
      text = " The conversion stream is already in use.";
      break;
    case 514:
      text = " Cannot perform this action on a header that has not been prepared.";
      break;
    default:
      return QStringLiteral("%1 raised an unknown error (code #%2)").arg(operation).arg(code);
  }
  return operation + QString::fromLatin1(text);
}

// ---------------------------------------------------------------------------------------

TACMIn::TACMIn() : receiver_(std::make_unique<QObject>()) {}

TACMIn::~TACMIn() {
  Close();
}

// Ignored while open, because the buffers already made have the old length and BufferFilled rearms
// them with bufferSize_.
void TACMIn::SetBufferSize(int value) {
  if (!open_) bufferSize_ = value;
}

void TACMIn::SetNumBuffers(TACMBufferCount value) {
  if (!open_) numBuffers_ = std::clamp(value, kMinBuffers, kMaxBuffers);
}

void TACMIn::Check(int code, const char *operation) {
  if (code != kWaveNoError) CloseAndRaise(*this, code, operation);
}

void TACMIn::Open(const TWaveFormatEx &format, int device) {
  if (open_) return;
  position_ = 0;
  bufferSize_ = WaveBufferSize(format, durationMs_);
  std::unique_ptr<TWaveInStream> stream;
  // On failure this throws before a handle or buffer exists, so the component stays closed and can
  // be opened again.
  Check(CurrentWaveSystem().OpenInput(device, format, stream), "WaveIn-Open");
  // A report that arrives after a close finds another generation and touches nothing.
  const unsigned generation = ++generation_;
  handle_ = std::make_unique<TWaveInHandle>(
      std::move(stream), PostedTo(receiver_.get(), [this, generation](TWaveHeader *header) {
        BufferFilled(header, generation);
      }));
  for (int i = 0; i < numBuffers_; ++i) {
    // Each header has its own allocation, so the address given to the device stays valid when the
    // vector grows.
    buffers_.push_back(NewHeader(bufferSize_));
    handle_->AddBuffer(buffers_.back().get());
  }
  handle_->Start();
  open_ = true;
}

void TACMIn::BufferFilled(TWaveHeader *header, unsigned generation) {
  if (!open_ || generation != generation_) return;
  bufferInSize_ = header->BytesRecorded;
  if (OnBufferFull) {
    // The handler gets a copy, since it may close the component and so free the header while still
    // reading the sound.
    const QByteArray copy(header->Data.data(), header->BytesRecorded);
    GuardBoundary("TACMIn.OnBufferFull",
                  [&] { OnBufferFull(this, copy.constData(), static_cast<int>(copy.size())); });
    // Counts the buffers handed to a handler since Open; those that arrive while no handler is set
    // are not counted.
    ++position_;
    // The handler may have closed the component, and its buffers with it.
    if (!open_ || generation != generation_) return;
  }
  Rearm(*header, bufferSize_);
  handle_->AddBuffer(header);
}

void TACMIn::Close() {
  // The handle is tested as well as the flag, because an Open that throws after making the handle
  // leaves open_ false with buffers still to be released.
  if (!open_ && !handle_) return;
  open_ = false;
  // The device holds the addresses of the headers, so it must be gone before they are freed.
  handle_.reset();
  buffers_.clear();
  bufferInSize_ = 0;
}

// ---------------------------------------------------------------------------------------

TACMInThread::TACMInThread() = default;

TACMInThread::~TACMInThread() {
  Close();
}

void TACMInThread::Check(int code, const char *operation) {
  if (code != kWaveNoError) CloseAndRaise(*this, code, operation);
}

void TACMInThread::Open(const TWaveFormatEx &format, int device) {
  if (open_) return;
  bufferSize_ = WaveBufferSize(format, frameMs_);
  std::unique_ptr<TWaveInStream> stream;
  if (device == kNullWaveDevice) {
    stream = MakeNullWaveInStream(format);
  } else {
    Check(CurrentWaveSystem().OpenInput(device, format, stream), "WaveIn-Open");
  }
  // The report only wakes the thread. Which buffers are done is found out in Execute, so the
  // header passed here is not needed.
  handle_ = std::make_unique<TWaveInHandle>(std::move(stream), [this](TWaveHeader *) { Signal(); });
  for (int i = 0; i < kBufferCount; ++i) {
    buffers_.push_back(NewHeader(bufferSize_));
    handle_->AddBuffer(buffers_.back().get());
  }
  {
    // A previous Close leaves stop_ set, and the new thread would end at once if it were not
    // cleared before the start.
    std::lock_guard lock(eventLock_);
    stop_ = false;
    signalled_ = false;
  }
  handle_->Start();
  open_ = true;
  // Started last, when the handle and buffers are in place. From here until Close has joined it,
  // buffers_ belongs to this thread, which is why Execute walks and reorders the list without a
  // lock.
  thread_ = std::thread([this] { Execute(); });
}

void TACMInThread::Signal() {
  {
    std::lock_guard lock(eventLock_);
    signalled_ = true;
  }
  event_.notify_one();
}

void TACMInThread::Execute() {
  for (;;) {
    {
      std::unique_lock lock(eventLock_);
      // The condition is checked before sleeping, so a signal sent while the thread was busy with
      // buffers is not lost. Several signals may merge into one wake-up, which is why the code
      // below takes every finished buffer at the head of the list and not just one.
      event_.wait(lock, [this] { return stop_ || signalled_; });
      if (stop_) return;
      signalled_ = false;
    }
    // Done buffers are handled in list order and go to the end of it, so the list stays
    // in the order the device fills them.
    std::size_t done = 0;
    while (done < buffers_.size() && buffers_[done]->Done) ++done;
    for (std::size_t i = 0; i < done; ++i) {
      {
        // Asked again before each buffer, so that Close waits for the handler in progress at most
        // and not for the whole batch. Leaving without the rotation does no harm, since Close
        // empties the list.
        std::lock_guard lock(eventLock_);
        if (stop_) return;
      }
      TWaveHeader &header = *buffers_[i];
      bufferInSize_ = header.BytesRecorded;
      // The handler reads the device buffer itself, not a copy. The data is good only during the
      // call, as Rearm then clears it.
      if (OnData)
        GuardBoundary("TACMInThread.Execute",
                      [&] { OnData(this, header.Data.data(), header.BytesRecorded); });
      Rearm(header, bufferSize_);
      handle_->AddBuffer(&header);
    }
    // With buffers A, B, C and the first two done, the list becomes C, A, B, which is the order in
    // which they were given back.
    std::rotate(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(done),
                buffers_.end());
  }
}

void TACMInThread::Close() {
  {
    std::lock_guard lock(eventLock_);
    stop_ = true;
  }
  event_.notify_one();
  // The thread uses handle_ and buffers_, so both may go only after it has ended. Close must come
  // from another thread, because a thread cannot join itself.
  if (thread_.joinable()) thread_.join();
  open_ = false;
  handle_.reset();
  buffers_.clear();
  bufferInSize_ = 0;
}

// ---------------------------------------------------------------------------------------

TACMOut::TACMOut() : receiver_(std::make_unique<QObject>()) {}

TACMOut::~TACMOut() {
  Close();
}

bool TACMOut::Opened() const {
  std::lock_guard lock(lock_);
  return open_;
}

int TACMOut::EmptyBufCount() const {
  std::lock_guard lock(lock_);
  return emptyBufCount_;
}

void TACMOut::SetEmptyBufCount(int value) {
  std::lock_guard lock(lock_);
  // A limit of 0 turns reuse off: BufferDone then keeps no buffer. Lowering the limit does not
  // free buffers already kept.
  emptyBufCount_ = std::max(0, value);
}

int TACMOut::EmptyBufSize() const {
  std::lock_guard lock(lock_);
  return emptyBufSize_;
}

int TACMOut::QueuedCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(queued_.size());
}

int TACMOut::MaxQueuedMs() const {
  std::lock_guard lock(lock_);
  return maxQueuedMs_;
}

void TACMOut::SetMaxQueuedMs(int milliseconds) {
  std::lock_guard lock(lock_);
  // Takes effect at the next Open, which turns it into the byte limit that Write uses.
  maxQueuedMs_ = std::max(0, milliseconds);
}

std::int64_t TACMOut::DroppedBytes() const {
  std::lock_guard lock(lock_);
  return droppedBytes_;
}

void TACMOut::Open(const TWaveFormatEx &format, int device) {
  std::lock_guard lock(lock_);
  if (open_) return;
  std::unique_ptr<TWaveOutStream> stream;
  int code = kWaveNoError;
  if (device == kNullWaveDevice) {
    stream = MakeNullWaveOutStream(format);
    // The null device has no session, so Write leaves the samples at full level.
    session_.reset();
  } else {
    code = CurrentWaveSystem().OpenOutput(device, format, stream);
    session_ = AudioSessionOfDevice(device);
  }
  if (code != kWaveNoError) throw EACMOut(WaveErrorText(QStringLiteral("WaveOutOpen"), code));
  sampleBits_ = format.wBitsPerSample;
  const unsigned generation = ++generation_;
  handle_ = std::make_unique<TWaveOutHandle>(
      std::move(stream), PostedTo(receiver_.get(), [this, generation](TWaveHeader *header) {
        BufferPlayed(header, generation);
      }));
  // The rate is widened to 64 bits before the multiplication. At 16000 bytes a second, 200 ms
  // allow 3200 bytes; a limit of 0 turns trimming off in Write.
  maxQueuedBytes_ = std::int64_t{format.nAvgBytesPerSec} * maxQueuedMs_ / 1000;
  open_ = true;
}

void TACMOut::Write(const char *data, int size) {
  if (size < 1) return;
  std::lock_guard lock(lock_);
  if (!open_) return;
  // The first write settles the one size that is kept for reuse. Close does not reset it, so it
  // also holds for later openings; blocks of another size get a fresh header each time.
  if (emptyBufSize_ == 0) emptyBufSize_ = size;
  std::unique_ptr<TWaveHeader> header;
  if (size == emptyBufSize_ && !free_.empty()) {
    header = std::move(free_.back());
    free_.pop_back();
  } else {
    header = NewHeader(size);
  }
  std::memcpy(header->Data.data(), data, static_cast<std::size_t>(size));
  header->BufferLength = size;
  // The gain is applied to the copy in the header, so the caller's data stays unchanged, and only
  // to lower the level.
  if (session_) {
    if (const double gain = session_->Gain(); gain < 1.0) ApplyGain(header->Data.data(), size, sampleBits_, gain);
  }
  queued_.push_back(std::move(header));
  // Handed to the device under the lock, so that a close on another thread cannot free
  // the device between the two; the device only queues it and never calls back here.
  handle_->Write(queued_.back().get());
  if (maxQueuedBytes_ > 0) droppedBytes_ += handle_->Trim(maxQueuedBytes_);
}

void TACMOut::BufferPlayed(TWaveHeader *header, unsigned generation) {
  {
    std::lock_guard lock(lock_);
    // The lock ends with this block, before BufferDone, so that the handler runs without it and
    // may itself call Write or Close.
    if (!open_ || generation != generation_) return;
  }
  BufferDone(header);
}

void TACMOut::BufferDone(TWaveHeader *header) {
  if (OnBufferPlayed)
    GuardBoundary("TACMOut.OnBufferPlayed", [&] { OnBufferPlayed(this, header); });
  std::lock_guard lock(lock_);
  // The handler may have closed the component, which freed the buffer with the others.
  const auto found = std::find_if(queued_.begin(), queued_.end(),
                                  [header](const auto &queued) { return queued.get() == header; });
  // The header is looked up by address and not read before it is found, because by now it may have
  // been freed.
  if (found == queued_.end()) return;
  std::unique_ptr<TWaveHeader> played = std::move(*found);
  queued_.erase(found);
  // Both lengths must match, because Write copies a full block into a reused header without
  // resizing it. A buffer that is not kept is freed when played goes out of scope.
  if (played->BufferLength == emptyBufSize_ &&
      static_cast<int>(played->Data.size()) == emptyBufSize_ &&
      static_cast<int>(free_.size()) < emptyBufCount_)
    free_.push_back(std::move(played));
}

void TACMOut::Close() {
  std::lock_guard lock(lock_);
  if (!open_) return;
  // Reports still on their way find open_ false, or a newer generation after another Open, and are
  // dropped. The count of dropped bytes is kept.
  open_ = false;
  handle_.reset();
  queued_.clear();
  free_.clear();
}
