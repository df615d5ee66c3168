// marlgate-cli: the command-line front end over the same core as the window.
#include <clocale>

#include "cli/options.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const marlgate::cli::ParsedCommandLine parsed = marlgate::cli::ParseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  return marlgate::cli::Run(*parsed.options);
}
