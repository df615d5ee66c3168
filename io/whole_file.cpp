#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "io/memory.h"

namespace marlgate {

namespace {

// A mapped file that another program cuts short kills this one the moment
// a page past the new end is read. A read lease keeps that from happening:
// the kernel holds back every open for writing and every truncation until
// the lease is given up. It is refused while anybody has the file open for
// writing, for another user's file and on file systems without leases;
// such a file is read instead. Renaming a new file over it, as browsers
// save, goes on unhindered and leaves these bytes as they are.
bool KeepWritersOut(int fd) {
  // Whoever is held back would have the kernel send this process SIGIO,
  // which ends it: first a signal that is ignored unless handled, then
  // nobody at all.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return false;
  ::fcntl(fd, F_SETOWN, 0);
  return true;
}

// What the file holds now; 0 when that cannot be told (the read finds out).
std::size_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

std::size_t RoundUpToPage(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

std::optional<WholeFile> WholeFile::TakeIn(FileDescriptor file, std::size_t padding,
                                           std::size_t maxSize, int& error) {
  WholeFile whole(std::move(file), padding);
  // The size only counts once writers are kept out.
  const bool leased = KeepWritersOut(whole.file_.get());
  const std::size_t size = SizeOf(whole.file_.get());
  if (size > maxSize) {
    error = EFBIG;
    return std::nullopt;
  }
  if (leased && size > 0 && whole.Map(size)) return whole;
  if (leased) ::fcntl(whole.file_.get(), F_SETLEASE, F_UNLCK);
  if ((error = whole.Read(size, maxSize)) != 0) return std::nullopt;
  return whole;
}

std::optional<WholeFile> WholeFile::ReadIn(FileDescriptor file, std::size_t padding,
                                           std::size_t maxSize, int& error) {
  WholeFile whole(std::move(file), padding);
  if ((error = whole.Read(SizeOf(whole.file_.get()), maxSize)) != 0) return std::nullopt;
  return whole;
}

// The file's pages over the front of an area of zeros: past the file's
// last page the padding reads from the area, never beyond the file.
bool WholeFile::Map(std::size_t size) {
  const std::size_t span = RoundUpToPage(size + padding_);
  void* area = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) return false;
  // Every page is read in now, by a call that reports a page that cannot
  // be read (a failing disk): touched later it would end the program with
  // SIGBUS, and MAP_POPULATE retries such a page for ever. Where that call
  // is missing (kernels before 5.14), or a page fails, the file is read,
  // and the read reports the error.
  if (::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, file_.get(), 0) == MAP_FAILED ||
      ::madvise(area, size, MADV_POPULATE_READ) != 0) {
    ::munmap(area, span);
    return false;
  }
  mapping_ = area;
  mappingSize_ = span;
  data_ = static_cast<const char*>(area);
  size_ = size;
  return true;
}

// One byte more than the size, so the read that finds the end needs no
// growth; twice as much each time should the file grow meanwhile.
int WholeFile::Read(std::size_t sizeHint, std::size_t maxSize) {
  std::size_t room = 0;
  for (std::size_t wanted = sizeHint > 0 ? sizeHint + 1 : kFileReadPiece;; wanted = room * 2) {
    if (size_ == room) {
      // Past the limit a file is refused before it is read on.
      if (wanted - 1 > maxSize) return EFBIG;
      auto grown = std::make_unique_for_overwrite<char[]>(wanted + padding_);
      AdviseHugePages(grown.get(), wanted);
      if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
      buffer_ = std::move(grown);
      room = wanted;
    }
    const ssize_t got = ReadSome(file_.get(), buffer_.get() + size_, room - size_);
    if (got < 0) return errno;
    if (got == 0) break;
    size_ += static_cast<std::size_t>(got);
  }
  std::memset(buffer_.get() + size_, 0, padding_);
  data_ = buffer_.get();
  return 0;
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : file_(std::move(other.file_)),
      padding_(other.padding_),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(other.mappingSize_),
      buffer_(std::move(other.buffer_)),
      data_(other.data_),
      size_(other.size_) {}

WholeFile::~WholeFile() {
  if (!mapping_) return;
  ::munmap(mapping_, mappingSize_);
  ::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
}

std::optional<WholeFile> ReadSmallFile(const std::string& path, std::size_t maxSize,
                                       std::size_t padding) {
  FileDescriptor file(OpenRegularFile(path));
  if (file.get() < 0 || OnKernelFileSystem(file.get())) return std::nullopt;
  int error = 0;
  return WholeFile::ReadIn(std::move(file), padding, maxSize, error);
}

}  // namespace marlgate
