#include "phone/UnitNullWaveDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration DurationOf(std::int64_t bytes, int bytesPerSecond) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(bytes * std::int64_t{1000000000} / std::max(1, bytesPerSecond)));
}

// The recorded bytes are due at the opening time plus their duration, so the pace does
// not drift however late each Read comes.
class TNullWaveIn : public TWaveInStream, private TWaveStreamWait {
 public:
  explicit TNullWaveIn(const TWaveFormatEx &format)
      : bytesPerSecond_(format.nAvgBytesPerSec),
        silence_(format.wBitsPerSample == 8 ? 0x80 : 0),
        start_(Clock::now()) {}

  bool Read(char *data, int bytes) override {
    std::unique_lock lock(lock_);
    read_ += bytes;
    const Clock::time_point due = start_ + DurationOf(read_, bytesPerSecond_);
    changed_.wait_until(lock, due, [this] { return aborted_; });
    if (aborted_) return false;
    std::memset(data, silence_, static_cast<std::size_t>(bytes));
    return true;
  }

  void Abort() override { AbortWaits(); }

 private:
  const int bytesPerSecond_;
  const int silence_;
  const Clock::time_point start_;
  std::int64_t read_ = 0;  // under lock_
};

// Plays on a clock that runs while there is something queued: after a gap the clock
// starts again from the next queued byte, as a device that ran dry does.
class TNullWaveOut : public TWaveOutStream, private TWaveStreamWait {
 public:
  TNullWaveOut(const TWaveFormatEx &format, std::shared_ptr<TNullWaveSystem::TRecord> record,
               int device)
      : bytesPerSecond_(format.nAvgBytesPerSec),
        blockAlign_(std::max<int>(1, format.nBlockAlign)),
        record_(std::move(record)),
        device_(device) {}

  void Queue(const char *data, int bytes) override {
    std::lock_guard lock(lock_);
    const Clock::time_point now = Clock::now();
    if (PlayedAt(now) >= queued_) {
      base_ = now;
      basePosition_ = queued_;
    }
    queued_ += bytes;
    if (record_) pending_.append(data, bytes);
  }

  bool WaitPlayed(std::int64_t total) override {
    std::unique_lock lock(lock_);
    if (total > queued_) total = queued_;
    // A trim moves the clock on: the wait is worked out again after each.
    for (;;) {
      if (aborted_) return false;
      const Clock::time_point due = base_ + DurationOf(total - basePosition_, bytesPerSecond_);
      if (Clock::now() >= due) break;
      const unsigned trims = trims_;
      changed_.wait_until(lock, due, [&] { return aborted_ || trims_ != trims; });
    }
    Record(total);
    return true;
  }

  std::int64_t Trim(std::int64_t keep) override {
    std::lock_guard lock(lock_);
    const Clock::time_point now = Clock::now();
    const std::int64_t played = PlayedAt(now);
    const std::int64_t unplayed = queued_ - played;
    if (unplayed <= keep) return 0;
    const std::int64_t drop =
        std::min(unplayed, (unplayed - keep + blockAlign_ - 1) / blockAlign_ * blockAlign_);
    // What played keeps its place in the record; what is dropped never gets there.
    Record(played);
    if (record_) {
      pending_.remove(0, static_cast<qsizetype>(drop));
      recorded_ += drop;
    }
    base_ = now;
    basePosition_ = played + drop;
    ++trims_;
    changed_.notify_all();
    return drop;
  }

  void Abort() override { AbortWaits(); }

 private:
  // Moves what played up to `total` from pending_ to the record (lock_ held).
  void Record(std::int64_t total) {
    if (!record_ || total <= recorded_) return;
    const auto count = static_cast<qsizetype>(total - recorded_);
    {
      std::lock_guard recordLock(record_->lock);
      record_->played[device_].append(pending_.left(count));
    }
    pending_.remove(0, count);
    recorded_ = total;
  }

  std::int64_t PlayedAt(Clock::time_point when) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(when - base_);
    // Sound plays in whole blocks (samples of every channel).
    const std::int64_t bytes = elapsed.count() * bytesPerSecond_ / std::int64_t{1000000000};
    return std::min(basePosition_ + bytes / blockAlign_ * blockAlign_, queued_);
  }

  const int bytesPerSecond_;
  const int blockAlign_;
  const std::shared_ptr<TNullWaveSystem::TRecord> record_;
  const int device_;
  // Under lock_:
  Clock::time_point base_ = Clock::now();
  std::int64_t basePosition_ = 0;
  std::int64_t queued_ = 0;
  std::int64_t recorded_ = 0;
  unsigned trims_ = 0;
  QByteArray pending_;  // queued, not yet played; kept only with a record
};

int CheckDevice(int device, const QStringList &names) {
  return device >= names.size() ? kWaveErrBadDeviceId : kWaveNoError;
}

}  // namespace

TNullWaveSystem::TNullWaveSystem(QStringList inputs, QStringList outputs, bool record)
    : inputs_(std::move(inputs)),
      outputs_(std::move(outputs)),
      record_(record ? std::make_shared<TRecord>() : nullptr) {}

int TNullWaveSystem::OpenInput(int device, const TWaveFormatEx &format,
                               std::unique_ptr<TWaveInStream> &stream) {
  if (const int error = CheckWaveFormat(format)) return error;
  if (const int error = CheckDevice(device, inputs_)) return error;
  stream = MakeNullWaveInStream(format);
  return kWaveNoError;
}

int TNullWaveSystem::OpenOutput(int device, const TWaveFormatEx &format,
                                std::unique_ptr<TWaveOutStream> &stream) {
  if (const int error = CheckWaveFormat(format)) return error;
  if (const int error = CheckDevice(device, outputs_)) return error;
  stream =
      std::make_unique<TNullWaveOut>(format, record_, device < 0 ? kDefaultWaveDevice : device);
  return kWaveNoError;
}

QByteArray TNullWaveSystem::Played(int device) const {
  if (!record_) return {};
  std::lock_guard lock(record_->lock);
  const auto found = record_->played.find(device < 0 ? kDefaultWaveDevice : device);
  return found == record_->played.end() ? QByteArray() : found->second;
}

std::unique_ptr<TWaveInStream> MakeNullWaveInStream(const TWaveFormatEx &format) {
  return std::make_unique<TNullWaveIn>(format);
}

std::unique_ptr<TWaveOutStream> MakeNullWaveOutStream(const TWaveFormatEx &format) {
  return std::make_unique<TNullWaveOut>(format, nullptr, kDefaultWaveDevice);
}
