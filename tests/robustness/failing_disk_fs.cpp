// A file system of one file whose bytes past a given offset cannot be read,
// as a failing disk's: every read that reaches there fails with EIO.
//   marlgate_failing_disk_fs MOUNTPOINT NAME SOURCE FAIL_FROM
// serves the bytes of SOURCE as MOUNTPOINT/NAME until it is unmounted.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string name;  // with its leading "/"
std::string bytes;
off_t failFrom = 0;

int GetAttributes(const char* path, struct stat* st, fuse_file_info*) {
  *st = {};
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (path != name) return -ENOENT;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(bytes.size());
  return 0;
}

int Open(const char* path, fuse_file_info*) { return path == name ? 0 : -ENOENT; }

int Read(const char* path, char* into, size_t size, off_t offset, fuse_file_info*) {
  if (path != name) return -ENOENT;
  if (offset + static_cast<off_t>(size) > failFrom) return -EIO;
  if (offset >= static_cast<off_t>(bytes.size())) return 0;
  size = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(into, bytes.data() + offset, size);
  return static_cast<int>(size);
}

int ReadFolder(const char* path, void* into, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  for (const char* entry : {".", "..", name.c_str() + 1})
    fill(into, entry, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  name = std::string("/") + argv[2];
  std::ifstream source(argv[3], std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
  failFrom = std::stol(argv[4]);
  fuse_operations operations{};
  operations.getattr = GetAttributes;
  operations.open = Open;
  operations.read = Read;
  operations.readdir = ReadFolder;
  // In the foreground, one thread: the test ends it by unmounting.
  char* arguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[1], nullptr};
  return fuse_main(4, arguments, &operations, nullptr);
}
