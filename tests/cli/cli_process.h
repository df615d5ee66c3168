// Runs the built marlgate-cli as a process, the way a cron job or a shell
// runs it: no terminal, standard input empty.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/watch_limit.h"

namespace marlgate::test {

struct CliRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

// The environment is this process's with `env` laid over it. With a limit,
// the program gets at most that many bytes of address space.
CliRun RunCli(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {},
              std::size_t addressSpaceLimit = 0);

// marlgate-cli started in the background (environment as for RunCli), for
// the commands that run until stopped, with its user's limits of watches
// (see support/watch_limit.h).
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             WatchLimits watchLimits = {});
  ~CliProcess();  // kills it when it still runs
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  int pid() const { return pid_; }
  // What it wrote to standard error so far.
  std::string Err() const;
  // Sends the signal and waits for the end.
  CliRun Stop(int signal);
  // Waits for the end it comes to by itself.
  CliRun Wait();

 private:
  TempDir dir_;
  int pid_ = -1;
};

}  // namespace marlgate::test
