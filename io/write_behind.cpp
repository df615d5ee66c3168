/*
 * Passes bytes from one adding thread to one writing thread through a small set of buffers. An
 * index travels from the free stack to the adding side, through the ring to the writer, and back
 * to the stack. The mutex guards the ring, the stack and the failure flag, while a buffer's
 * contents belong to whichever side holds its index. Add may be called repeatedly, then Finish
 * once.
 */
#include "io/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "io/file_writing.h"

namespace marlgate {

namespace {

// Where the next write lands.
std::size_t OffsetOf(int fd) {
  // Moving by 0 only reports the position, so a file that already holds bytes is counted from
  // there.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at > 0 ? static_cast<std::size_t>(at) : 0;
}

}  // namespace

WriteBehind::WriteBehind(int fd, bool toDisk)
    : fd_(fd),
      toDisk_(toDisk),
      written_(OffsetOf(fd)),
      flushed_(written_),
      writer_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

WriteBehind::~WriteBehind() = default;

void WriteBehind::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!filling_) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return freeCount_ > 0 || made_ < kBuffers || failed_; });
      if (failed_) return;
      filled_ = freeCount_ > 0 ? free_[--freeCount_] : made_++;
      filling_ = true;
    }
    Buffer& buffer = buffers_[filled_];
    if (!buffer.bytes) buffer.bytes = std::make_unique_for_overwrite<char[]>(kPiece);
    // Adding 2.5 MiB to an empty buffer queues two full pieces and leaves half a MiB waiting for
    // more bytes or for Finish.
    const std::size_t taken = std::min(bytes.size(), kPiece - buffer.size);
    std::memcpy(buffer.bytes.get() + buffer.size, bytes.data(), taken);
    buffer.size += taken;
    bytes.remove_prefix(taken);
    if (buffer.size == kPiece) Queue();
  }
}

void WriteBehind::Queue() {
  {
    const std::lock_guard lock(mutex_);
    // With next_ 3 and queued_ 2 the slot is 5 % 4 = 1. The ring cannot overflow, as there are
    // only kBuffers indices to put in it.
    queue_[(next_ + queued_) % kBuffers] = filled_;
    ++queued_;
  }
  filling_ = false;
  changed_.notify_all();
}

bool WriteBehind::Finish() {
  if (filling_) Queue();
  std::unique_lock lock(mutex_);
  // The count drops only after a piece has been dealt with, so zero also means no write is under
  // way. Asking the thread to stop before that would drop pieces.
  changed_.wait(lock, [&] { return queued_ == 0; });
  const bool written = !failed_;
  lock.unlock();
  writer_.request_stop();
  writer_.join();
  return written;
}

void WriteBehind::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stopped before Finish: what waits is dropped, as its file is.
    if (!changed_.wait(lock, stop, [&] { return queued_ > 0; }) || stop.stop_requested()) return;
    const std::size_t taken = queue_[next_];
    Buffer& buffer = buffers_[taken];
    const bool skip = failed_;
    // Unlocked for the write so that Add can go on; the index stays in the ring meanwhile, which
    // keeps the buffer from being refilled.
    lock.unlock();
    // What follows a failed write is dropped unwritten.
    const std::string_view bytes(buffer.bytes.get(), buffer.size);
    const bool written =
        skip || (WriteAll(fd_, std::span<const std::string_view>(&bytes, 1)) && !FaultAt("piece"));
    // The disk gets the bytes while the rest is made, so that the flush at
    // the end has little left to wait for.
    if (written && !skip && toDisk_) {
      written_ += buffer.size;
      // Starting from offset 0, the eighth full piece reaches 8 MiB and starts write-out of that
      // range, without waiting for it.
      if (written_ - flushed_ >= kWritebackPiece) {
        (void)::sync_file_range(fd_, static_cast<off_t>(flushed_),
                                static_cast<off_t>(written_ - flushed_), SYNC_FILE_RANGE_WRITE);
        flushed_ = written_;
      }
    }
    // Emptied before its index goes on the free stack, since Add appends at `size`.
    buffer.size = 0;
    lock.lock();
    if (!written) failed_ = true;
    next_ = (next_ + 1) % kBuffers;
    --queued_;
    free_[freeCount_++] = taken;
    changed_.notify_all();
  }
}

}  // namespace marlgate
