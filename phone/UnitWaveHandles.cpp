/*
 * Runs a worker thread for a device handle: it waits for a buffer, blocks in the stream until that
 * buffer is filled or played, then takes it off the queue, marks it done and calls the owner. The
 * lock is free while the stream blocks and the callback runs, so a callback may hand over the next
 * buffer. Destruction sets the stop flag, wakes the thread and aborts the stream before joining,
 * as the thread may be waiting on either.
 */
#include "phone/UnitWaveHandles.h"

#include <algorithm>
#include <utility>

#include "core/UnitErrorGuard.h"
#include "phone/UnitWaveDevices.h"

TWaveInHandle::TWaveInHandle(std::unique_ptr<TWaveInStream> stream, TWaveDoneEvent onDone)
    : stream_(std::move(stream)), onDone_(std::move(onDone)) {}

// Must not run inside onDone: the thread cannot join itself.
TWaveInHandle::~TWaveInHandle() {
  {
    std::lock_guard lock(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  stream_->Abort();
  if (thread_.joinable()) thread_.join();
}

void TWaveInHandle::AddBuffer(TWaveHeader *header) {
  header->Done = false;
  {
    std::lock_guard lock(lock_);
    queue_.push_back(header);
  }
  changed_.notify_all();
}

void TWaveInHandle::Start() {
  // A second call finds the thread running and does nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TWaveInHandle::Execute() {
  for (;;) {
    TWaveHeader *header = nullptr;
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      header = queue_.front();
    }
    // The front buffer stays queued while it fills: nobody else touches it until done.
    const int length = std::min<int>(header->BufferLength, static_cast<int>(header->Data.size()));
    if (!stream_->Read(header->Data.data(), length)) return;
    {
      std::lock_guard lock(lock_);
      if (stop_) return;
      queue_.pop_front();
    }
    // The length is written before Done, so an owner that sees Done also sees the length.
    header->BytesRecorded = length;
    header->Done = true;
    GuardBoundary("TWaveInHandle.Execute", [&] { onDone_(header); });
  }
}

TWaveOutHandle::TWaveOutHandle(std::unique_ptr<TWaveOutStream> stream, TWaveDoneEvent onDone)
    : stream_(std::move(stream)), onDone_(std::move(onDone)) {
  thread_ = std::thread([this] { Execute(); });
}

TWaveOutHandle::~TWaveOutHandle() {
  {
    std::lock_guard lock(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  stream_->Abort();
  thread_.join();
}

void TWaveOutHandle::Write(TWaveHeader *header) {
  header->Done = false;
  {
    // One lock over all three steps keeps stream order and pending order the same when several
    // threads write.
    std::lock_guard lock(lock_);
    const int length = std::min<int>(header->BufferLength, static_cast<int>(header->Data.size()));
    // Queued to the stream at once, so that buffers written in time play without a gap.
    stream_->Queue(header->Data.data(), length);
    written_ += length;
    // Two buffers of 320 bytes end at 320 and 640.
    pending_.push_back({header, written_});
  }
  changed_.notify_all();
}

std::int64_t TWaveOutHandle::Trim(std::int64_t keep) {
  std::lock_guard lock(lock_);
  return stream_->Trim(keep);
}

void TWaveOutHandle::Execute() {
  for (;;) {
    Pending next{};
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (stop_) return;
      next = pending_.front();
    }
    if (!stream_->WaitPlayed(next.end)) return;
    {
      std::lock_guard lock(lock_);
      if (stop_) return;
      pending_.pop_front();
    }
    next.header->Done = true;
    GuardBoundary("TWaveOutHandle.Execute", [&] { onDone_(next.header); });
  }
}
