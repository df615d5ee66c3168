/*
 * Turns the lines of an arguments file into separate arguments and splices them into the program's
 * own list. ExpandArgumentsFiles walks argv, reads each file named there and hands its text to
 * ArgumentsOfFile, which touches no file itself. The options land where the file was named, so the
 * order among all arguments is kept. The first failure ends the walk and drops the partial list.
 */
#include "cli/arguments_file.h"

#include <cerrno>

#include "cli/cli_texts.h"
#include "discovery/wine_paths.h"
#include "io/file_reading.h"
#include "io/text.h"

namespace marlgate::cli {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHomePrefix = "~/";

}  // namespace

std::vector<std::string> ArgumentsOfFile(std::string_view text, std::string_view home) {
  std::vector<std::string> arguments;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // A line ends at either character, so CRLF yields one extra empty line, which is skipped
    // below. At npos the whole rest is consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = TrimSpacesAndTabs(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t blank = line.find_first_of(kBlanks);
    arguments.emplace_back(line.substr(0, blank));
    if (blank == std::string_view::npos) continue;
    std::string value(TrimSpacesAndTabs(line.substr(blank)));
    // The slash of the prefix is kept: with home "/home/u", the line "--to-page ~/a b.html" gives
    // "--to-page" and "/home/u/a b.html". An empty home leaves the value as written.
    if (value.starts_with(kHomePrefix) && !home.empty())
      value = std::string(home) + value.substr(kHomePrefix.size() - 1);
    arguments.push_back(std::move(value));
  }
  return arguments;
}

std::optional<std::vector<std::string>> ExpandArgumentsFiles(int argc, const char* const* argv,
                                                             std::string& error) {
  std::vector<std::string> arguments;
  const std::string prefix = std::string(kArgumentsOption) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string path;
    if (argument == kArgumentsOption) {
      if (i + 1 == argc) {
        error = std::string(kArgumentsOption) + std::string(kMsgNeedsFile);
        return std::nullopt;
      }
      path = argv[++i];
    } else if (argument.starts_with(prefix)) {
      path = argument.substr(prefix.size());
    } else {
      arguments.emplace_back(argument);
      continue;
    }
    const std::optional<std::string> text = ReadTextFile(path);
    if (!text) {
      error = std::string(kMsgCanNotReadArguments) + path + ": " + UnreadableFileReason(errno);
      return std::nullopt;
    }
    for (std::string& option : ArgumentsOfFile(*text, HomeFolder())) {
      // Refusing this keeps the expansion one level deep, so a file cannot pull itself in without
      // end.
      if (option == kArgumentsOption || option.starts_with(prefix)) {
        error = std::string(kMsgNestedArguments) + path;
        return std::nullopt;
      }
      arguments.push_back(std::move(option));
    }
  }
  return arguments;
}

}  // namespace marlgate::cli
