// Which bookmark source a run reads: a file or folder named with its kind,
// or an entry of the source list chosen by a name a person can type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "discovery/source_detection.h"

namespace marlgate::cli {

struct Source {
  SourceKind kind = SourceKind::Navigator;
  std::string path;
};

// What the command line said about the source; nothing said: the first
// entry the window's source list would offer.
struct SourceRequest {
  std::optional<Source> explicitSource;  // --netscape FILE, --favorites DIR, ...
  std::optional<std::string> name;       // --source NAME
};

// One entry of the source list with the name that chooses it.
struct NamedSource {
  std::string name;  // "netscape", "favorites", "firefox:default-release", "google-chrome:Default"
  Source source;
};

// The sources found on this machine (Wine prefix, browser profiles under
// `home`) that read without asking for a file, in the order the window
// lists them.
std::vector<NamedSource> FindSources(State&, const std::string& home);

// The source a request names; nothing after showing why (no source found,
// no source of that name, with the names that exist).
std::optional<Source> ChooseSource(State&, const SourceRequest&, const std::string& home);

// Runs the source's reader. A file or folder that is not there is shown as
// "Can not open " + path, as every reader shows what it could not read.
void ReadSource(State&, const Source&);

}  // namespace marlgate::cli
