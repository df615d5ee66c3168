#include "cli/source_choice.h"

#include <filesystem>
#include <system_error>

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/text.h"
#include "sources/favorites.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"

namespace marlgate::cli {
namespace {

constexpr std::string_view kNetscapeName = "netscape";
constexpr std::string_view kFavoritesName = "favorites";
constexpr char kProfileSeparator = ':';

// The name a person types for an entry; nothing for the entries that ask
// for a file (--html FILE, --netscape FILE) and those no reader here reads.
std::optional<std::string> EntryName(const State& state, SourceEntry& entry) {
  switch (entry.kind) {
    case SourceKind::Navigator:
      entry.path = state.navigatorBookmarkPath;
      return std::string(kNetscapeName);
    case SourceKind::Favorites:
      entry.path = state.favoritesPath;
      return std::string(kFavoritesName);
    default:
      return std::nullopt;
  }
}

// "firefox" chooses the first Firefox entry, "firefox:work" that profile.
bool NameChooses(std::string_view asked, std::string_view name) {
  if (EqualsNoCase(asked, name)) return true;
  return asked.find(kProfileSeparator) == npos && name.size() > asked.size() &&
         name[asked.size()] == kProfileSeparator && StartsWithNoCase(name, asked);
}

// The readers of Navigator files and Favorites folders read a missing
// source as an empty one; here that would empty the user's pages.
bool SourceIsThere(const Source& source) {
  std::error_code ec;
  if (source.kind == SourceKind::Favorites)
    return !source.path.empty() && std::filesystem::is_directory(source.path, ec);
  if (source.kind != SourceKind::Navigator) return true;  // these readers report it themselves
  const FileDescriptor file(OpenRegularFile(source.path));
  return file.get() >= 0;
}

}  // namespace

std::vector<NamedSource> FindSources(State& state, const std::string& home) {
  std::vector<NamedSource> found;
  for (SourceEntry& entry : DetectSourceEntries(state, home))
    if (std::optional<std::string> name = EntryName(state, entry))
      found.push_back({std::move(*name), {entry.kind, std::move(entry.path)}});
  return found;
}

std::optional<Source> ChooseSource(State& state, const SourceRequest& request,
                                   const std::string& home) {
  if (request.explicitSource) return request.explicitSource;
  const std::vector<NamedSource> found = FindSources(state, home);
  if (!request.name) {
    if (found.empty()) {
      ShowError(state, kMsgNoSource);
      return std::nullopt;
    }
    return found.front().source;
  }
  for (const NamedSource& entry : found)
    if (NameChooses(*request.name, entry.name)) return entry.source;
  std::vector<std::string_view> names;
  for (const NamedSource& entry : found) names.emplace_back(entry.name);
  ShowError(state, UnknownNameMessage(kMsgUnknownSource, *request.name, names));
  return std::nullopt;
}

void ReadSource(State& state, const Source& source) {
  if (!SourceIsThere(source)) {
    ShowError(state, std::string(kMsgCanNotOpen) + source.path);
    return;
  }
  switch (source.kind) {
    case SourceKind::Navigator:
      state.navigatorBookmarkPath = source.path;
      ReadNavigatorBookmarks(state);
      break;
    case SourceKind::Favorites:
      state.favoritesPath = source.path;
      ReadFavorites(state);
      break;
    case SourceKind::AnyHtmlFile:
      ReadAnyHtmlFile(state, source.path);
      break;
    default:
      break;
  }
}

}  // namespace marlgate::cli
