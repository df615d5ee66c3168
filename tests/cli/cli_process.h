// Runs the built marlgate-cli as a process, the way a cron job or a shell
// runs it: no terminal, standard input empty.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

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

}  // namespace marlgate::test
