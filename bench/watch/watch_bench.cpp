// marlgate-cli watch measured: what it costs while nothing happens, how long a
// change takes to reach the page, and whether its heap stays put over many
// regenerations.
//
//   watch_bench CLI BOOKMARKS
//
// CLI is the built marlgate-cli, BOOKMARKS a large Chromium Bookmarks file
// (the generated chromium-100k.json). Prints key=value lines:
//   idle_switches, idle_run_ms    voluntary context switches and run time
//                                 (/proc/PID/schedstat) gained over the idle
//                                 time, after the first run was written
//   picked_up_after_idle          1 when a change after the idle time reached
//                                 the page
//   change_to_page_ms             from the rename of a changed file to the
//                                 page holding the change (default settle)
//   one_job_ms, settle_ms         a single conversion of the same file to the
//                                 same page, and the settle time
//   heap_after_10, heap_after_1000  bytes in use (mallinfo2) after that many
//                                 regenerations in this process (--settle 1)
// BENCH_WATCH_IDLE_SECONDS sets the idle time (default 30).
//
// The bench runs itself with glibc's per-thread cache of freed blocks off:
// mallinfo2 counts the blocks that cache holds as in use, and it fills up
// over the first few hundred runs (50 KB here), which is no growth of what
// the program holds.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kMarkedPage =
    "<HTML><BODY>\r\n<!--Marlgate Link Area [START]-->\r\n<!--Marlgate Link Area [END]-->\r\n"
    "</BODY></HTML>\r\n";
constexpr int kDefaultSettleMs = 2000;
constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
constexpr const char* kNoThreadCache = "glibc.malloc.tcache_count=0";

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// As Chromium writes its Bookmarks file: a new file renamed over the old.
void ReplaceByRenaming(const fs::path& file, std::string_view bytes) {
  const fs::path temporary = file.string() + ".tmp";
  Write(temporary, bytes);
  fs::rename(temporary, file);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound,
             std::chrono::microseconds poll = 5ms) {
  const auto end = Clock::now() + bound;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

bool Holds(const fs::path& file, std::string_view text) {
  return Read(file).find(text) != std::string::npos;
}

struct Counters {
  long long voluntarySwitches = -1;
  long long runNanoseconds = -1;
};

Counters CountersOf(pid_t pid) {
  Counters counters;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:"))
      counters.voluntarySwitches = std::stoll(line.substr(line.find(':') + 1));
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  schedstat >> counters.runNanoseconds;
  return counters;
}

std::vector<std::string> Environment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const auto set = [&](const std::string& key, const std::string& value) {
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(key + "="); });
    env.push_back(key + "=" + value);
  };
  set("HOME", home.string());
  set("XDG_CONFIG_HOME", (home / ".config").string());
  set("XDG_DATA_HOME", (home / ".local/share").string());
  set("XDG_CACHE_HOME", (home / ".cache").string());
  set("WINEPREFIX", (home / ".wine").string());
  // The program runs as it would anywhere, with the allocator's own cache.
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with(kTunables); });
  return env;
}

pid_t Start(std::vector<std::string> args, const fs::path& home) {
  std::vector<std::string> env = Environment(home);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int Finish(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

std::string Renamed(std::string json, std::string_view to) {
  const std::string name = "\"name\": \"";
  const std::size_t at = json.find(name);
  if (at == std::string::npos) throw std::runtime_error("no name in the bookmarks");
  return json.insert(at + name.size(), std::string(to) + " ");
}

void ProcessPhase(const std::string& cli, const fs::path& bookmarks, const fs::path& dir) {
  const fs::path home = dir / "home", profile = home / "Default", page = dir / "page.html";
  fs::create_directories(profile);
  const std::string original = Read(bookmarks);
  Write(profile / "Bookmarks", original);
  Write(page, kMarkedPage);

  const pid_t watch = Start({cli, "watch", "--quiet", "--chromium",
                             (profile / "Bookmarks").string(), "--to-page", page.string()},
                            home);
  if (!WaitFor([&] { return Read(page).size() > kMarkedPage.size(); }, 120s))
    throw std::runtime_error("the first run wrote nothing");
  std::this_thread::sleep_for(1s);  // back to its wait

  const char* idleText = std::getenv("BENCH_WATCH_IDLE_SECONDS");
  const auto idle = std::chrono::seconds(idleText ? std::atoi(idleText) : 30);
  const Counters before = CountersOf(watch);
  std::this_thread::sleep_for(idle);
  const Counters after = CountersOf(watch);
  std::printf("idle_seconds=%lld\n", static_cast<long long>(idle.count()));
  std::printf("idle_switches=%lld\n", after.voluntarySwitches - before.voluntarySwitches);
  std::printf("idle_run_ms=%.3f\n", (after.runNanoseconds - before.runNanoseconds) / 1e6);

  // From the rename (the change the browser makes) to the new page in
  // place; the page is read only once its time stamp moved.
  const auto changeTime = [&](std::string_view mark) {
    const fs::path temporary = profile / "Bookmarks.tmp";
    Write(temporary, Renamed(original, mark));
    const auto before = fs::last_write_time(page);
    fs::rename(temporary, profile / "Bookmarks");
    const Clock::time_point changed = Clock::now();
    const bool written = WaitFor([&] { return fs::last_write_time(page) != before; }, 60s, 1ms);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - changed).count();
    return written && Holds(page, mark) ? ms : -1.0;
  };
  const double afterIdle = changeTime("ChangedAfterIdle");
  std::printf("picked_up_after_idle=%d\n", afterIdle >= 0 ? 1 : 0);
  std::vector<double> latencies;
  for (const char* mark : {"ChangedOnce", "ChangedTwice", "ChangedThrice"}) {
    std::this_thread::sleep_for(500ms);
    latencies.push_back(changeTime(mark));
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("change_to_page_ms=%.1f\n", latencies[latencies.size() / 2]);
  ::kill(watch, SIGTERM);
  std::printf("watch_stop_status=%d\n", Finish(watch));

  // One whole job on the same input, for the change's expected time.
  const fs::path other = dir / "other.html";
  std::vector<double> jobs;
  for (int run = 0; run < 3; ++run) {
    Write(other, kMarkedPage);
    const Clock::time_point begun = Clock::now();
    const int status = Finish(Start({cli, "--quiet", "--chromium", (profile / "Bookmarks").string(),
                                     "--to-page", other.string()},
                                    home));
    if (status != 0) throw std::runtime_error("a single conversion failed");
    jobs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
  }
  std::sort(jobs.begin(), jobs.end());
  std::printf("one_job_ms=%.1f\nsettle_ms=%d\n", jobs[1], kDefaultSettleMs);
}

std::string SmallBookmarks(int version) {
  std::string json = "{\"roots\": {\"bookmark_bar\": {\"children\": [";
  for (int i = 0; i < 200; ++i) {
    if (i > 0) json += ", ";
    json += "{\"type\": \"url\", \"id\": \"" + std::to_string(i + 10) + "\", \"name\": \"";
    json += i == 0 ? "Version " + std::to_string(version) + " mark" : "Link " + std::to_string(i);
    json += "\", \"url\": \"https://example.org/" + std::to_string(i) + "\"}";
  }
  json +=
      "], \"name\": \"Bookmarks bar\", \"type\": \"folder\", \"id\": \"1\"}, "
      "\"other\": {\"children\": [], \"name\": \"Other bookmarks\", \"type\": \"folder\", "
      "\"id\": \"2\"}}, \"version\": 1}";
  return json;
}

void HeapPhase(const fs::path& dir) {
  // The note store the runs record into is the bench's, not the user's.
  const fs::path home = dir / "heap-home";
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  const fs::path profile = dir / "heap", page = dir / "heap.html", ini = dir / "empty.ini";
  fs::create_directories(profile);
  Write(profile / "Bookmarks", SmallBookmarks(0));
  Write(page, kMarkedPage);
  Write(ini, "");
  const std::string bookmarks = (profile / "Bookmarks").string(), pagePath = page.string();
  const char* argv[] = {
      "marlgate-cli",   "watch",    "--quiet", "--chromium", bookmarks.c_str(), "--to-page",
      pagePath.c_str(), "--settle", "1",       "--settings", ini.c_str()};
  const auto parsed = marlgate::cli::ParseCommandLine(static_cast<int>(std::size(argv)), argv);
  if (!parsed.options) throw std::runtime_error("the watch options do not parse");

  // The stop signal is the watch thread's alone.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  int status = -1;
  std::thread watch([&] { status = marlgate::cli::Run(*parsed.options); });

  if (!WaitFor([&] { return Holds(page, "Version 0 mark"); }, 30s))
    throw std::runtime_error("the first run wrote nothing");
  std::size_t after10 = 0, after1000 = 0;
  for (int version = 1; version <= 1000; ++version) {
    ReplaceByRenaming(profile / "Bookmarks", SmallBookmarks(version));
    const std::string mark = "Version " + std::to_string(version) + " mark";
    if (!WaitFor([&] { return Holds(page, mark); }, 30s, 200us))
      throw std::runtime_error("regeneration " + std::to_string(version) + " did not come");
    if (version == 10) after10 = mallinfo2().uordblks;
    if (version == 1000) after1000 = mallinfo2().uordblks;
  }
  ::pthread_kill(watch.native_handle(), SIGTERM);
  watch.join();
  std::printf("heap_after_10=%zu\nheap_after_1000=%zu\nheap_watch_status=%d\n", after10, after1000,
              status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: watch_bench CLI BOOKMARKS\n");
    return 2;
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (!tunables || std::string_view(tunables) != kNoThreadCache) {
    ::setenv("GLIBC_TUNABLES", kNoThreadCache, 1);
    ::execv("/proc/self/exe", argv);
    std::perror("watch_bench: cannot run itself again");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/marlgate-watch-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const fs::path dir = folder;
  int result = 0;
  try {
    ProcessPhase(argv[1], argv[2], dir);
    HeapPhase(dir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "watch_bench: %s\n", error.what());
    result = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return result;
}
