// An opened capture or playback device with the buffers handed to it, as the components
// of the sound unit drive it: buffers are filled (or played) in the order they were
// handed over, each is marked done and reported from the device's own thread. A handle
// owns its stream and its thread; the buffers stay the caller's.
//
// Handle:  Opened --Start (capture) / first Write (playback)--> Running
//          any --destroyed--> Gone (the stream aborted, the thread joined; no report after)
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWaveInStream;
class TWaveOutStream;

// One buffer of a device. Data's size is the buffer's capacity; the owner changes the
// buffer only while the device does not hold it (before it is handed over, or once done).
struct TWaveHeader {
  std::vector<char> Data;
  int BufferLength = 0;   // bytes to record or to play
  int BytesRecorded = 0;  // set by the capture device when done
  std::atomic<bool> Done{false};
};

using TWaveDoneEvent = std::function<void(TWaveHeader *header)>;

class TWaveInHandle {
 public:
  // onDone runs on the handle's thread for every filled buffer.
  TWaveInHandle(std::unique_ptr<TWaveInStream> stream, TWaveDoneEvent onDone);
  ~TWaveInHandle();
  TWaveInHandle(const TWaveInHandle &) = delete;
  TWaveInHandle &operator=(const TWaveInHandle &) = delete;

  // Queues a buffer to be filled; recorded sound that finds no buffer is lost.
  void AddBuffer(TWaveHeader *header);
  void Start();

 private:
  void Execute();

  std::unique_ptr<TWaveInStream> stream_;
  TWaveDoneEvent onDone_;
  std::mutex lock_;  // guards queue_ and stop_
  std::condition_variable changed_;
  std::deque<TWaveHeader *> queue_;
  bool stop_ = false;
  std::thread thread_;
};

class TWaveOutHandle {
 public:
  // onDone runs on the handle's thread for every played buffer.
  TWaveOutHandle(std::unique_ptr<TWaveOutStream> stream, TWaveDoneEvent onDone);
  ~TWaveOutHandle();
  TWaveOutHandle(const TWaveOutHandle &) = delete;
  TWaveOutHandle &operator=(const TWaveOutHandle &) = delete;

  // Plays the buffer after those written before; any thread.
  void Write(TWaveHeader *header);
  // Drops the oldest sound not yet played beyond `keep` bytes; what was dropped.
  std::int64_t Trim(std::int64_t keep);

 private:
  void Execute();

  struct Pending {
    TWaveHeader *header;
    std::int64_t end;  // the stream's total once this buffer has played
  };
  std::unique_ptr<TWaveOutStream> stream_;
  TWaveDoneEvent onDone_;
  std::mutex lock_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<Pending> pending_;
  std::int64_t written_ = 0;
  bool stop_ = false;
  std::thread thread_;
};
