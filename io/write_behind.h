// Bytes written into a file by a thread of its own, so that whoever makes
// them goes on while the last ones are copied into the page cache.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

namespace marlgate {

// The bytes are copied into buffers of kPiece bytes, written in the order
// they were added, and (`toDisk`) handed to the disk every kWritebackPiece
// bytes so that the flush at the end has little left to wait for. A buffer
// is made only when every one made is still to be written, at most
// kBuffers; the caller waits only while all of those are. After a failed
// write nothing more is written. The file must stay open until the writer
// is done: Finish, or the destructor, which drops what was not written yet.
class WriteBehind {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  static constexpr std::size_t kBuffers = 4;
  static constexpr std::size_t kWritebackPiece = std::size_t{8} << 20;

  // Throws std::system_error when no thread can be started.
  WriteBehind(int fd, bool toDisk);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  void Add(std::string_view bytes);
  // Waits until every byte added is written, and ends the thread; false
  // when a write failed. Nothing may be added after.
  [[nodiscard]] bool Finish();

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  // Hands the buffer being filled to the writer.
  void Queue();
  void Run(std::stop_token stop);

  int fd_;
  bool toDisk_;
  // File offsets: the end of what was written, of what was handed to the
  // disk; the writer's own.
  std::size_t written_ = 0, flushed_ = 0;
  std::array<Buffer, kBuffers> buffers_;
  std::size_t made_ = 0;  // buffers_[0, made_) have their bytes
  // Buffers written and free again, the last one written on top.
  std::array<std::size_t, kBuffers> free_{};
  std::size_t freeCount_ = 0;
  // The buffers that wait for the writer, or are being written, in order
  // from queue_[next_] around the ring.
  std::array<std::size_t, kBuffers> queue_{};
  std::size_t next_ = 0, queued_ = 0;
  // The buffer being filled while `filling_`: the adding side's own.
  std::size_t filled_ = 0;
  bool filling_ = false;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::jthread writer_;  // last: stopped and joined before the rest goes
};

}  // namespace marlgate
