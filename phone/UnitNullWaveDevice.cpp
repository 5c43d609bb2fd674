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
      : bytesPerSecond_(format.nAvgBytesPerSec), record_(std::move(record)), device_(device) {}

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
    const Clock::time_point due = base_ + DurationOf(total - basePosition_, bytesPerSecond_);
    changed_.wait_until(lock, due, [this] { return aborted_; });
    if (aborted_) return false;
    if (record_ && total > recorded_) {
      const auto count = static_cast<qsizetype>(total - recorded_);
      {
        std::lock_guard recordLock(record_->lock);
        record_->played[device_].append(pending_.left(count));
      }
      pending_.remove(0, count);
      recorded_ = total;
    }
    return true;
  }

  void Abort() override { AbortWaits(); }

 private:
  std::int64_t PlayedAt(Clock::time_point when) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(when - base_);
    const std::int64_t position =
        basePosition_ + elapsed.count() * bytesPerSecond_ / std::int64_t{1000000000};
    return std::min(position, queued_);
  }

  const int bytesPerSecond_;
  const std::shared_ptr<TNullWaveSystem::TRecord> record_;
  const int device_;
  // Under lock_:
  Clock::time_point base_ = Clock::now();
  std::int64_t basePosition_ = 0;
  std::int64_t queued_ = 0;
  std::int64_t recorded_ = 0;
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
