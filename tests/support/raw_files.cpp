/*
 * Moves whole files to and from memory with plain POSIX calls. The Try functions tell of a failure
 * in their result; ReadBytes turns that into empty text and WriteBytes into an exception.
 */
#include "support/raw_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "io/files.h"

namespace marlgate::test {

std::optional<std::string> TryReadBytes(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string bytes;
  char chunk[1 << 14];
  ssize_t got;
  // One read may give less than the file holds, so this goes on until 0 (the end) or -1 (an
  // error), told apart below.
  while ((got = ::read(fd.get(), chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(got));
  if (got < 0) return std::nullopt;
  return bytes;
}

bool TryWriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  bool ok = true;
  // Empty bytes skip the loop, yet the open has already created or emptied the file.
  while (ok && !bytes.empty()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data(), bytes.size());
    ok = wrote > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // Close stands first so that it runs after a failed write too.
  return fd.Close() && ok;
}

std::string ReadBytes(const std::filesystem::path& path) {
  return TryReadBytes(path).value_or(std::string());
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  if (!TryWriteBytes(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  // A subfolder is listed as well, with empty bytes, since reading it fails.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  return files;
}

}  // namespace marlgate::test
