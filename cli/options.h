// The command line: what the user asked for, parsed with CLI11.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/source_choice.h"

namespace marlgate::cli {

enum class Command { Convert, Watch, ListSources, ListDefinitions, Notes };

// marlgate-cli notes: what to do with the note store.
struct NotesRequest {
  bool json = false;                // list as JSON instead of tab-separated text
  bool orphans = false;             // list only notes whose address no page written last holds
  std::vector<std::string> forget;  // addresses whose rows are deleted
  bool forgetOrphans = false;
  std::vector<std::string> import;  // pages or folders of pages whose notes are recorded
};

struct Options {
  Command command = Command::Convert;
  SourceRequest source;
  std::optional<std::string> toPage, toDirectory;  // neither: standard output
  std::optional<std::string> top;                  // the folder path to make the top level
  std::vector<std::string> only, skip;             // top-level folder names
  bool createPage = false;  // make the --to-page page from the definition's skeleton when missing
  bool makeFolder = false;  // make the directory target's folder
  std::optional<std::string> definition;    // its name
  std::optional<std::string> settingsFile;  // instead of the program folder's
  bool quiet = false;
  bool noNotesStore = false;  // convert without the note store
  bool allowEmpty = false;    // write even when no link would be written
  NotesRequest notes;
  // watch: how long the source must be quiet before it is read
  std::chrono::milliseconds settle{2000};
};

// The options, or, when the command line asked for help or the version or
// could not be parsed, the exit status after what was printed for it.
struct ParsedCommandLine {
  std::optional<Options> options;
  int exitStatus = 0;
};
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace marlgate::cli
