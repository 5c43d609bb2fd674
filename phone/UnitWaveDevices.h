// The sound devices under the soft-phone's capture and playback: one opened capture or
// playback stream, and the system that lists the devices and opens them. PortAudio
// serves a real machine; the null system stands in for tests and for a direction that has
// no device at all. Failures are answered with the wave error codes, whose texts the
// components put in their exceptions.
#pragma once

#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "phone/UnitWaveFormat.h"

// A device number: the place in the list of devices of its direction, or this for the
// system's default device (as any negative number).
constexpr int kDefaultWaveDevice = -1;
// For the components only: the null device of that direction, which always opens, plays
// into nothing and records silence. It stands in where no device of the system opens.
constexpr int kNullWaveDevice = -100;

// Wave error codes, as the components report them.
constexpr int kWaveNoError = 0;
constexpr int kWaveErrBadDeviceId = 2;
constexpr int kWaveErrAllocated = 4;
constexpr int kWaveErrInvalidHandle = 5;
constexpr int kWaveErrNoDriver = 6;
constexpr int kWaveErrNoMem = 7;
constexpr int kWaveErrInvalidParam = 11;
constexpr int kWaveErrBadFormat = 32;

// kWaveNoError for a format the devices play and record: PCM of 8 or 16 bits, one or
// two channels, with a block alignment and byte rate that agree with them.
int CheckWaveFormat(const TWaveFormatEx &format);

// What the waits of a stream share: its lock, the wake-up and the abort that ends them.
class TWaveStreamWait {
 protected:
  void AbortWaits() {
    {
      std::lock_guard lock(lock_);
      aborted_ = true;
    }
    changed_.notify_all();
  }
  std::mutex lock_;  // guards aborted_ and what the stream keeps for its waits
  std::condition_variable changed_;
  bool aborted_ = false;
};

// A capture stream, recording from its opening. Read is called by one thread, Abort may
// come from any other.
class TWaveInStream {
 public:
  virtual ~TWaveInStream() = default;
  // Fills data with the next `bytes` recorded, waiting for them; false once aborted.
  virtual bool Read(char *data, int bytes) = 0;
  // Ends every Read that waits and every later one.
  virtual void Abort() = 0;
};

// A playback stream: what is queued plays in order and without a gap; the total counts
// the bytes queued since the opening.
class TWaveOutStream {
 public:
  virtual ~TWaveOutStream() = default;
  virtual void Queue(const char *data, int bytes) = 0;
  // Waits until the first `total` queued bytes have played; false once aborted.
  virtual bool WaitPlayed(std::int64_t total) = 0;
  // Leaves at most `keep` bytes to play, dropping the oldest (in whole blocks); dropped
  // bytes count as played. The number of bytes dropped.
  virtual std::int64_t Trim(std::int64_t keep) = 0;
  virtual void Abort() = 0;
};

class TWaveSystem {
 public:
  virtual ~TWaveSystem() = default;
  // Device names in device order.
  virtual QStringList InputDevices() const = 0;
  virtual QStringList OutputDevices() const = 0;
  // device: a number of the list or negative for the default. A wave error code; the
  // stream is set only on kWaveNoError.
  virtual int OpenInput(int device, const TWaveFormatEx &format,
                        std::unique_ptr<TWaveInStream> &stream) = 0;
  virtual int OpenOutput(int device, const TWaveFormatEx &format,
                         std::unique_ptr<TWaveOutStream> &stream) = 0;
};

// The system the components open their devices on: the one installed, else PortAudio's
// (made on first use and kept for the run).
TWaveSystem &CurrentWaveSystem();

// Puts a system in place of the current one for the life of the object (tests). Devices
// opened meanwhile must be closed before it ends.
class TWaveSystemOverride {
 public:
  explicit TWaveSystemOverride(std::unique_ptr<TWaveSystem> system);
  ~TWaveSystemOverride();
  TWaveSystemOverride(const TWaveSystemOverride &) = delete;
  TWaveSystemOverride &operator=(const TWaveSystemOverride &) = delete;
  TWaveSystem &System() const { return *system_; }

 private:
  std::unique_ptr<TWaveSystem> system_;
  TWaveSystem *previous_;
};
