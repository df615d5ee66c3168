#include "cli/source_choice.h"

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "core/constants.h"
#include "io/text.h"
#include "sources/source_reading.h"

namespace marlgate::cli {
namespace {

constexpr std::string_view kNetscapeName = "netscape";
constexpr std::string_view kFavoritesName = "favorites";
constexpr char kProfileSeparator = ':';

// "Google Chrome — Person 1" is chosen as "google-chrome:Person 1", "Chromium
// (Flatpak) — Default" as "chromium-flatpak:Default": the browser in lower
// case with a "-" for each run of blanks and marks, then the profile as the
// browser shows it.
std::string ProfileName(std::string_view entryText) {
  const std::size_t join = entryText.find(kSourceProfileJoin);
  std::string name;
  for (char c : entryText.substr(0, join)) {
    const bool kept = IsAsciiAlphanumeric(c) || static_cast<unsigned char>(c) >= 0x80;
    if (kept)
      name += ToLowerAscii(c);
    else if (!name.empty() && name.back() != '-')
      name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (join != npos) {
    name += kProfileSeparator;
    name += entryText.substr(join + kSourceProfileJoin.size());
  }
  return name;
}

// The name a person types for an entry; nothing for the entries that ask
// for a file (--html FILE, --netscape FILE) and those no reader here reads.
std::optional<std::string> EntryName(const SourceEntry& entry) {
  switch (entry.kind) {
    case SourceKind::Navigator:
      return std::string(kNetscapeName);
    case SourceKind::Favorites:
      return std::string(kFavoritesName);
    case SourceKind::FirefoxProfile:
    case SourceKind::ChromiumProfile:
      return ProfileName(entry.text);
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

}  // namespace

std::vector<NamedSource> FindSources(State& state, const std::string& home) {
  std::vector<NamedSource> found;
  for (SourceEntry& entry : DetectSourceEntries(state, home))
    if (std::optional<std::string> name = EntryName(entry))
      found.push_back({std::move(*name), {entry.kind, std::move(entry.path)}});
  return found;
}

Outcome ChooseSource(State& state, const SourceRequest& request, const std::string& home,
                     Source& chosen) {
  if (request.explicitSource) {
    chosen = *request.explicitSource;
    return Outcome::Done();
  }
  const std::vector<NamedSource> found = FindSources(state, home);
  if (!request.name) {
    if (found.empty()) return Outcome::Refused(std::string(kMsgNoSource));
    chosen = found.front().source;
    return Outcome::Done();
  }
  for (const NamedSource& entry : found)
    if (NameChooses(*request.name, entry.name)) {
      chosen = entry.source;
      return Outcome::Done();
    }
  std::vector<std::string_view> names;
  for (const NamedSource& entry : found) names.emplace_back(entry.name);
  return Outcome::Refused(UnknownNameMessage(kMsgUnknownSource, *request.name, names));
}

Outcome ReadSource(State& state, const Source& source) {
  return TryReadSourceEntry(state, SourceEntry{{}, source.kind, source.path},
                            AsksForFile(source.kind) ? source.path : std::string());
}

}  // namespace marlgate::cli
