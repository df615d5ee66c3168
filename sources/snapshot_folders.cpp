#include "sources/snapshot_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "io/paths.h"
#include "io/sqlite_files.h"

namespace marlgate {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "marlgate-snapshot-";
// Folders of earlier versions carry no process id: they count as left
// behind once nobody touched them for a day.
constexpr auto kUnnamedStale = std::chrono::hours(24);
// SQLite's files beside a database it opened.
constexpr std::array<std::string_view, 4> kCompanions = {
    "", kSqliteLogSuffix, kSqliteSharedMemorySuffix, kSqliteJournalSuffix};
constexpr std::array kStopSignals = {SIGINT, SIGTERM};

// What the handler removes: paths made ahead, as only plain system calls
// may run in it.
struct Guarded {
  std::atomic<bool> used{false};
  char folder[PATH_MAX] = {};
  char files[kCompanions.size()][PATH_MAX] = {};
};
std::array<Guarded, 4> guarded;
std::array<bool, kStopSignals.size()> handlerInstalled{};

void RemoveGuardedFolders(int signal) {
  for (Guarded& slot : guarded) {
    if (!slot.used.load()) continue;
    for (const char* file : slot.files) ::unlink(file);
    ::rmdir(slot.folder);
  }
  // Ends the program as the signal would have: it is delivered again once
  // the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

bool Copy(char (&into)[PATH_MAX], std::string_view text) {
  if (text.size() >= PATH_MAX) return false;
  std::memcpy(into, text.data(), text.size());
  into[text.size()] = '\0';
  return true;
}

// The process named in a folder's name, when it names one.
std::optional<pid_t> ProcessOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  pid_t pid = 0;
  const char* const last = name.data() + name.size();
  const auto [end, error] = std::from_chars(name.data(), last, pid);
  // The dash is looked for only inside the name: a view ends where it ends.
  if (error != std::errc() || end == name.data() || end == last || *end != '-' || pid <= 0)
    return std::nullopt;
  return pid;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the snapshot folders of this user's processes that are gone.
void RemoveLeftBehind(const std::string& root) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    const std::optional<pid_t> pid = ProcessOf(name);
    std::error_code timeError;
    const bool stale =
        pid ? Gone(*pid)
            : now - fs::last_write_time(entry.path(), timeError) > kUnnamedStale && !timeError;
    if (stale) fs::remove_all(entry.path(), ec);
  }
}

void InstallHandlers() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    struct sigaction current {};
    if (handlerInstalled[i] || ::sigaction(kStopSignals[i], nullptr, &current) != 0 ||
        current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = RemoveGuardedFolders;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    handlerInstalled[i] = ::sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (!handlerInstalled[i]) continue;
    ::signal(kStopSignals[i], SIG_DFL);
    handlerInstalled[i] = false;
  }
}

void UnguardSnapshotFolder(const std::string& folder) {
  bool anyLeft = false;
  for (Guarded& slot : guarded) {
    if (slot.used.load() && folder == slot.folder) slot.used.store(false);
    anyLeft = anyLeft || slot.used.load();
  }
  if (!anyLeft) RemoveHandlers();
}

}  // namespace

std::optional<std::string> MakeGuardedSnapshotFolder(const std::string& root,
                                                     std::string_view database) {
  RemoveLeftBehind(root);
  const std::string pattern =
      JoinPath(root, std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX");
  // The slot is taken before the folder exists and mkdtemp names it in the
  // slot itself, so a signal at any moment finds every folder made.
  Guarded* slot = nullptr;
  for (Guarded& free : guarded)
    if (!free.used.load()) {
      slot = &free;
      break;
    }
  if (slot && Copy(slot->folder, pattern)) {
    for (auto& file : slot->files) file[0] = '\0';
    slot->used.store(true);
    InstallHandlers();
    if (::mkdtemp(slot->folder) == nullptr) {
      const int error = errno;
      UnguardSnapshotFolder(slot->folder);
      errno = error;
      return std::nullopt;
    }
    const std::string folder = slot->folder;
    for (std::size_t i = 0; i < kCompanions.size(); ++i)
      if (!Copy(slot->files[i],
                JoinPath(folder, std::string(database) + std::string(kCompanions[i]))))
        slot->files[i][0] = '\0';  // left to the next run's sweep
    return folder;
  }
  // No slot free: the folder is left to the next run's sweep if a signal comes.
  std::string unguarded = pattern;
  if (::mkdtemp(unguarded.data()) == nullptr) return std::nullopt;
  return unguarded;
}

void RemoveSnapshotFolder(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  UnguardSnapshotFolder(folder);
}

}  // namespace marlgate
