#include "cli/source_choice.h"

#include <filesystem>
#include <system_error>

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/source_detection.h"
#include "sources/favorites.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"

namespace marlgate::cli {
namespace {

constexpr std::string_view kNetscapeName = "netscape";
constexpr std::string_view kFavoritesName = "favorites";

// The window's source list picks the reader by an entry's first letter.
std::optional<NamedSource> RegistrySource(const State& state, std::string_view entry) {
  if (entry.empty()) return std::nullopt;
  switch (ToUpperAscii(entry.front())) {
    case 'N':
      return NamedSource{std::string(kNetscapeName),
                         {ReaderKind::Navigator, state.navigatorBookmarkPath}};
    case 'M':
      return NamedSource{std::string(kFavoritesName), {ReaderKind::Favorites, state.favoritesPath}};
    default:
      return std::nullopt;  // "any HTML File" asks for a file: --html FILE
  }
}

// "firefox" chooses the first Firefox entry, "firefox:work" that profile.
bool NameChooses(std::string_view asked, std::string_view name) {
  if (EqualsNoCase(asked, name)) return true;
  return asked.find(':') == npos && name.size() > asked.size() && name[asked.size()] == ':' &&
         StartsWithNoCase(name, asked);
}

// The readers of Navigator files and Favorites folders read a missing
// source as an empty one; here that would empty the user's pages.
bool SourceIsThere(const Source& source) {
  std::error_code ec;
  if (source.kind == ReaderKind::Favorites)
    return !source.path.empty() && std::filesystem::is_directory(source.path, ec);
  if (source.kind != ReaderKind::Navigator) return true;  // these readers report it themselves
  const FileDescriptor file(OpenRegularFile(source.path));
  return file.get() >= 0;
}

}  // namespace

std::vector<NamedSource> FindSources(State& state, const std::string& /*home*/) {
  std::vector<NamedSource> found;
  for (const std::string& entry : DetectSources(state))
    if (auto source = RegistrySource(state, entry)) found.push_back(std::move(*source));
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
    case ReaderKind::Navigator:
      state.navigatorBookmarkPath = source.path;
      ReadNavigatorBookmarks(state);
      break;
    case ReaderKind::Favorites:
      state.favoritesPath = source.path;
      ReadFavorites(state);
      break;
    case ReaderKind::AnyHtml:
      ReadAnyHtmlFile(state, source.path);
      break;
  }
}

}  // namespace marlgate::cli
