// The soft-phone's audio capture and playback: the capture component TACMIn, the capture
// thread TACMInThread of a call, the playback component TACMOut with its reusable
// buffers, and the helpers that list the sound devices and find them by name. They own
// their opened device and its buffers; the device itself comes from the current wave
// system (phone/UnitWaveDevices.h).
//
// The messenger's sound interface (TSoundPlayer) can be served here later: a player that
// reads the .wav file and writes it through a TACMOut on the default device, finishing
// when QueuedCount() falls to 0.
//
// Every component:  Closed --Open--> Opened --Close / a failed device call--> Closed
// (opening while open and closing while closed do nothing).
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/Exception.h"
#include "phone/UnitWaveDevices.h"

class QObject;
class TAudioSession;
class TWaveInHandle;
class TWaveOutHandle;
struct TWaveHeader;

// The pseudo-names: the first entry of every device list, and the last of an output list.
inline const QString kDefaultDeviceName = QStringLiteral("Default Device");
inline const QString kAllDevicesName = QStringLiteral("На все доступные устройства");
// What FindWaveDevice answers for them.
constexpr int kWaveDeviceMissing = -1;
constexpr int kWaveDeviceDefault = -2;
constexpr int kWaveDeviceAll = -3;

// Fills the list with "Default Device", every output device and, unless withoutAll,
// "На все доступные устройства"; the index of the last item. -1 without output devices,
// the list then left alone.
int ListWaveOutDevices(QStringList &list, bool withoutAll = false);
// "Default Device" and every input device; 0, or -1 without input devices.
int ListWaveInDevices(QStringList &list);
// -1 without devices of that kind, -2 and -3 for the pseudo-names, else the number of the
// device of exactly that name or -1.
int FindWaveDevice(const QString &name, bool output);
// The number of the device of exactly that name, else byDefault (so for the pseudo-names
// too); kDefaultWaveDevice is the system's default device.
int FindWaveOutDevice(const QString &name, int byDefault);
int FindWaveInDevice(const QString &name, int byDefault);

// Bytes per buffer of `durationMs`: whole milliseconds of the byte rate, twice the block
// alignment when that is not less, at most 1900.
int WaveBufferSize(const TWaveFormatEx &format, int durationMs);
// The operation's name followed by the text of the wave error code.
QString WaveErrorText(const QString &operation, int code);

class EACMIn : public Exception {
 public:
  using Exception::Exception;
};
class EACMOut : public Exception {
 public:
  using Exception::Exception;
};

using TACMBufferCount = int;  // 2 to 64

// The capture component: every filled buffer comes to OnBufferFull on the thread that
// made the component (which runs an event loop), as a copy valid during the call.
class TACMIn {
 public:
  using TBufferFullEvent = std::function<void(TACMIn *sender, const char *data, int size)>;
  static constexpr int kMinBuffers = 2;
  static constexpr int kMaxBuffers = 64;

  TACMIn();
  virtual ~TACMIn();
  TACMIn(const TACMIn &) = delete;
  TACMIn &operator=(const TACMIn &) = delete;

  // Raises EACMIn when the device cannot be opened or started.
  virtual void Open(const TWaveFormatEx &format, int device);
  virtual void Close();
  bool Opened() const { return open_; }

  int BufferSize() const { return bufferSize_; }
  void SetBufferSize(int value);  // only while closed; Open sets it from DurationMs
  int BufferInSize() const { return bufferInSize_; }
  TACMBufferCount NumBuffers() const { return numBuffers_; }
  void SetNumBuffers(TACMBufferCount value);  // only while closed, kept within 2 to 64
  int DurationMs() const { return durationMs_; }
  void SetDurationMs(int value) { durationMs_ = value; }
  int Position() const { return position_; }

  TBufferFullEvent OnBufferFull;

 private:
  void BufferFilled(TWaveHeader *header, unsigned generation);
  void Check(int code, const char *operation);

  std::unique_ptr<QObject> receiver_;  // on the making thread: gets the filled buffers
  std::unique_ptr<TWaveInHandle> handle_;
  std::vector<std::unique_ptr<TWaveHeader>> buffers_;
  // Each open is one generation; a report of an earlier one finds its buffer freed.
  unsigned generation_ = 0;
  bool open_ = false;
  int bufferSize_ = 100;
  int bufferInSize_ = 0;
  TACMBufferCount numBuffers_ = 4;
  int durationMs_ = 20;
  int position_ = 0;
};

// The capture of one call: its own thread hands every buffer, in the order the device
// filled it, straight to OnData (no copy; the data is valid during the call only).
//
// Thread:  Waiting --buffer filled--> Handling --all done buffers handed--> Waiting
//          any --Close--> Ended (the thread joined, then the device closed)
class TACMInThread {
 public:
  using TDataHandler = std::function<void(TACMInThread *sender, const char *data, int size)>;
  static constexpr int kBufferCount = 4;

  TACMInThread();
  ~TACMInThread();
  TACMInThread(const TACMInThread &) = delete;
  TACMInThread &operator=(const TACMInThread &) = delete;

  // Raises EACMIn when the device cannot be opened or started; set OnData before.
  void Open(const TWaveFormatEx &format, int device);
  // Returns once the thread has ended: OnData is not called after.
  void Close();
  bool Opened() const { return open_; }

  int FrameMs() const { return frameMs_; }
  void SetFrameMs(int value) { frameMs_ = value; }  // takes effect at the next open
  int BufferSize() const { return bufferSize_; }
  int BufferInSize() const { return bufferInSize_; }

  TDataHandler OnData;

 private:
  void Execute();
  void Signal();
  void Check(int code, const char *operation);

  std::unique_ptr<TWaveInHandle> handle_;
  // In the order the device fills them; touched by the thread only while it runs.
  std::vector<std::unique_ptr<TWaveHeader>> buffers_;
  bool open_ = false;
  int frameMs_ = 20;
  int bufferSize_ = 100;
  std::atomic<int> bufferInSize_{0};
  std::mutex eventLock_;  // guards signalled_ and stop_
  std::condition_variable event_;
  bool signalled_ = false;  // an auto-reset event: the waiting thread clears it
  bool stop_ = false;
  std::thread thread_;
};

// The playback component. Write may come from any thread; the played buffers are
// reported on the thread that made the component (which runs an event loop). Buffers of
// the common size are kept for reuse, at most EmptyBufCount of them. What it writes is
// scaled by the level and mute of the device's audio session (phone/UnitAudioSession.h).
class TACMOut {
 public:
  using TBufferPlayedEvent = std::function<void(TACMOut *sender, TWaveHeader *header)>;

  TACMOut();
  virtual ~TACMOut();
  TACMOut(const TACMOut &) = delete;
  TACMOut &operator=(const TACMOut &) = delete;

  // Raises EACMOut when the device cannot be opened.
  virtual void Open(const TWaveFormatEx &format, int device);
  // Plays a copy of the data after what was written before; nothing while closed or for
  // an empty block.
  void Write(const char *data, int size);
  virtual void Close();
  bool Opened() const;

  int EmptyBufCount() const;
  void SetEmptyBufCount(int value);
  // The size of reusable buffers: 0 until the first write sets it.
  int EmptyBufSize() const;
  // Buffers written and not played yet.
  int QueuedCount() const;
  // A bound on the sound waiting to play, for a stream that may come faster than it
  // plays (received RTP): beyond it the oldest is dropped, so the delay stays short and
  // memory bounded. 0, as created: no bound (a sound file is written whole at once).
  int MaxQueuedMs() const;
  void SetMaxQueuedMs(int milliseconds);
  // The bytes dropped for the bound since the component was made.
  std::int64_t DroppedBytes() const;

  TBufferPlayedEvent OnBufferPlayed;

 protected:
  // Runs on the making thread for every played buffer while open; the queued count
  // already excludes the buffer once the base has run.
  virtual void BufferDone(TWaveHeader *header);

 private:
  void BufferPlayed(TWaveHeader *header, unsigned generation);

  std::unique_ptr<QObject> receiver_;  // on the making thread: gets the played buffers
  mutable std::mutex lock_;            // guards every field below
  std::unique_ptr<TWaveOutHandle> handle_;
  std::vector<std::unique_ptr<TWaveHeader>> queued_;
  std::vector<std::unique_ptr<TWaveHeader>> free_;
  unsigned generation_ = 0;
  bool open_ = false;
  int emptyBufCount_ = 4;
  int emptyBufSize_ = 0;
  int maxQueuedMs_ = 0;
  std::int64_t maxQueuedBytes_ = 0;  // of the open device's format; 0 without a bound
  std::int64_t droppedBytes_ = 0;
  std::shared_ptr<TAudioSession> session_;  // of the open device; none for the null one
  int sampleBits_ = 16;
};
