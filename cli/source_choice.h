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

// The source a request names, into `chosen`; refused, saying why, when
// there is none (no source found, no source of that name, with the names
// that exist).
Outcome ChooseSource(State&, const SourceRequest&, const std::string& home, Source& chosen);

// Runs the source's reader. A file or folder that is not there fails with
// "Can not open " + path, as every reader tells what it could not read.
Outcome ReadSource(State&, const Source&);

}  // namespace marlgate::cli
