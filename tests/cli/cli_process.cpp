/*
 * Runs the built program as a child process and hands back its exit status with the text of both
 * its output streams. The child writes into two files of a temporary folder, which are read once
 * it has ended, so a full pipe can't block it. One call starts and waits in a single step; the
 * class keeps the process id between the two, for a child that is signalled or watched while it
 * runs. Each child is waited for once, after which the stored id becomes -1.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/test_support.h"
#include "support/watch_limit.h"

extern char** environ;

namespace marlgate::test {

namespace {

// Starts the program with standard output and error into files of `dir`.
pid_t Start(const TempDir& dir, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, std::size_t addressSpaceLimit,
            WatchLimits watchLimits = {}) {
  const std::string out = dir.File("out"), err = dir.File("err");

  std::vector<std::string> argvText{MARLGATE_CLI};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings themselves, so argvText must be complete by now: growing it
  // later could move them.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // Split at the first equals sign: "A=b=c" gives the name A and the value "b=c".
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : env) merged[key] = value;
  std::vector<std::string> envText;
  for (const auto& [key, value] : merged) envText.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Everything the child needs is ready before the fork: after it, only
  // calls that are safe there.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argvText[0]);
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 127 tells the caller that the setup or the execve failed.
    if (in < 0 || outFd < 0 || errFd < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
        ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0)
      ::_exit(127);
    if (addressSpaceLimit > 0) {
      const struct rlimit limit { addressSpaceLimit, addressSpaceLimit };
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    if ((watchLimits.folders >= 0 || watchLimits.watches >= 0) && !LimitFolderWatches(watchLimits))
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

CliRun Finish(const TempDir& dir, pid_t pid) {
  int wstatus = 0;
  // A signal that interrupts the wait makes waitpid return -1, so it is called again.
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  CliRun run;
  // An exit with 3 gives 3; an end by SIGTERM gives -1.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = ReadBytes(dir.File("out"));
  run.err = ReadBytes(dir.File("err"));
  return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              std::size_t addressSpaceLimit) {
  TempDir dir;
  return Finish(dir, Start(dir, args, env, addressSpaceLimit));
}

// dir_ is declared before pid_, so the folder exists when Start uses it.
CliProcess::CliProcess(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, WatchLimits watchLimits)
    : pid_(Start(dir_, args, env, 0, watchLimits)) {}

CliProcess::~CliProcess() {
  // kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int wstatus = 0;
  ::waitpid(pid_, &wstatus, 0);
}

// The child may not have created the file yet, which reads as empty text.
std::string CliProcess::Err() const { return TryReadBytes(dir_.File("err")).value_or(""); }

CliRun CliProcess::Stop(int signal) {
  ::kill(pid_, signal);
  const CliRun run = Finish(dir_, pid_);
  pid_ = -1;
  return run;
}

CliRun CliProcess::Wait() {
  const CliRun run = Finish(dir_, pid_);
  pid_ = -1;
  return run;
}

}  // namespace marlgate::test
