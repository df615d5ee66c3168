#include "settings/settings_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "convert/definitions.h"
#include "convert/item_order.h"
#include "core/constants.h"
#include "core/version.h"
#include "io/files.h"
#include "io/lines.h"
#include "io/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kKeyTop = "TOP";
constexpr std::string_view kKeyLeft = "LEFT";
constexpr std::string_view kKeyFolder = "FOLDER";
constexpr std::string_view kKeyBefore = "BEFORE";
constexpr std::string_view kKeyAfter = "AFTER";
constexpr std::string_view kKeyBegin = "BEGIN";
constexpr std::string_view kKeyFinish = "FINISH";
constexpr std::string_view kKeyItem = "ITEM";
constexpr std::string_view kKeySkeleton = "SKELETON";
constexpr std::string_view kKeyExtension = "EXTENSION";
constexpr std::string_view kKeyIndex = "INDEX";
constexpr std::string_view kKeySort = "SORT";

// The keys as written: the reader compares them in upper case, the writer
// uses this spelling.
constexpr std::string_view kWriteTop = "Top=";
constexpr std::string_view kWriteLeft = "Left=";
constexpr std::string_view kWriteFolder = "Folder=";
constexpr std::string_view kWriteBefore = "Before=";
constexpr std::string_view kWriteAfter = "After=";
constexpr std::string_view kWriteBegin = "Begin=";
constexpr std::string_view kWriteFinish = "Finish=";
constexpr std::string_view kWriteItem = "Item=";
constexpr std::string_view kWriteSkeleton = "Skeleton=";
constexpr std::string_view kWriteExtension = "Extension=";
constexpr std::string_view kWriteIndex = "Index=";
constexpr std::string_view kWriteSort = "Sort=";

constexpr char kHeaderOpen = '[';
constexpr char kHeaderClose = ']';
constexpr char kCommentStart = ';';
constexpr char kKeySeparator = '=';

bool BeginsWith(std::string_view line, char c) { return !line.empty() && line.front() == c; }

struct Entry {
  std::string key;  // upper case
  std::string_view value;
};

// key "=" value, split at the first "="; nothing for a line without "=".
std::optional<Entry> SplitEntry(std::string_view line) {
  const std::size_t separator = line.find(kKeySeparator);
  if (separator == npos) return std::nullopt;
  return Entry{ToUpperAscii(line.substr(0, separator)), line.substr(separator + 1)};
}

void SetPosition(double& position, std::string_view value) {
  if (const std::optional<double> number = LeadingNumber(value)) position = *number;
}

void ApplySystemEntry(State& state, const Entry& entry) {
  if (entry.key == kKeyTop) {
    SetPosition(state.windowTop, entry.value);
  } else if (entry.key == kKeyLeft) {
    SetPosition(state.windowLeft, entry.value);
  } else if (entry.key == kKeyFolder) {
    state.folderBox = std::string(TrimBlanks(entry.value));
  }
}

// The Item template always starts with exactly one link marker; the file
// holds it without. Markers and blanks already in front are dropped first,
// so a template never starts with two markers and one that is saved reads
// back as it was.
std::string ItemTemplate(std::string_view value) {
  std::string_view rest = TrimBlanks(value);
  while (rest.starts_with(kLinkMarker)) rest = TrimLeadingBlanks(rest.substr(kLinkMarker.size()));
  std::string item(kLinkMarker);
  item.append(rest);
  return item;
}

void ApplyDefinitionEntry(ConvertDefinition& open, const Entry& entry) {
  const auto trimmed = [&] { return std::string(TrimBlanks(entry.value)); };
  if (entry.key == kKeyBefore) {
    open.Before = trimmed();
  } else if (entry.key == kKeyAfter) {
    open.After = trimmed();
  } else if (entry.key == kKeyBegin) {
    open.Begin = trimmed();
  } else if (entry.key == kKeyFinish) {
    open.Finish = trimmed();
  } else if (entry.key == kKeyItem) {
    open.Item = ItemTemplate(entry.value);
  } else if (entry.key == kKeySkeleton) {
    open.Skeleton = trimmed();
  } else if (entry.key == kKeyExtension) {
    open.Extension = trimmed();
  } else if (entry.key == kKeyIndex) {
    open.Index = trimmed();
  } else if (entry.key == kKeySort) {
    // A name this version does not know keeps the source's order.
    open.Sort = ItemOrderNamed(TrimBlanks(entry.value)).value_or(ItemOrder::Source);
  }
}

// Lines up to the first empty one, which is consumed.
void ReadSystemPart(State& state, LineSplitter& lines) {
  std::string_view line;
  while (lines.Next(line)) {
    if (line.empty()) return;
    if (BeginsWith(line, kHeaderOpen) || BeginsWith(line, kCommentStart)) continue;
    if (const std::optional<Entry> entry = SplitEntry(line)) ApplySystemEntry(state, *entry);
  }
}

// Entries before the first header change the built-in default (entry 0) for
// this run; each header opens a new definition.
void ReadDefinitionsPart(State& state, LineSplitter& lines) {
  std::optional<std::size_t> open;
  if (!state.definitions.empty()) open = 0;
  std::string_view line;
  while (lines.Next(line)) {
    if (BeginsWith(line, kHeaderOpen)) {
      open = AddDefinition(state, DropLastChars(DropChars(line, 1), 1));
      continue;
    }
    if (line.empty() || BeginsWith(line, kCommentStart)) continue;
    if (!open || *open >= state.definitions.size()) continue;
    if (const std::optional<Entry> entry = SplitEntry(line))
      ApplyDefinitionEntry(state.definitions[*open].templates, *entry);
  }
}

void AppendLine(std::string& text, std::string_view first, std::string_view second = {}) {
  text.append(first);
  text.append(second);
  text.append(kNewLine);
}

void AppendDefinition(std::string& text, const Definition& definition) {
  std::string header(1, kHeaderOpen);
  header.append(definition.name);
  header.push_back(kHeaderClose);
  AppendLine(text, header);
  const ConvertDefinition& t = definition.templates;
  AppendLine(text, kWriteBefore, t.Before);
  AppendLine(text, kWriteAfter, t.After);
  AppendLine(text, kWriteBegin, t.Begin);
  AppendLine(text, kWriteFinish, t.Finish);
  AppendLine(text, kWriteItem, DropChars(t.Item, CharCount(kLinkMarker)));
  // Keys a definition may add, written only when set: a file without them
  // keeps the layout every version reads, and a version that does not know
  // them passes over them as keys it does not recognise.
  for (const auto& [key, value] : {std::pair{kWriteSkeleton, std::string_view(t.Skeleton)},
                                   std::pair{kWriteExtension, std::string_view(t.Extension)},
                                   std::pair{kWriteIndex, std::string_view(t.Index)}})
    if (!value.empty()) AppendLine(text, key, value);
  if (t.Sort != ItemOrder::Source) AppendLine(text, kWriteSort, ItemOrderName(t.Sort));
  AppendLine(text, {});
}

// The folder as it is saved. One that holds a line break would put lines of
// its own into the file (a convert definition, read on the next start): it
// is not saved, and the folder the file holds now stays.
std::string FolderToSave(const State& state) {
  const std::string_view folder = TrimBlanks(state.folderBox);
  if (folder.find_first_of("\r\n") == npos) return std::string(folder);
  const std::optional<std::string> text = ReadTextFileOrItsBackup(SettingsFilePath(state));
  if (!text) return {};
  State previous;
  LineSplitter lines(*text);
  ReadSystemPart(previous, lines);
  return previous.folderBox;
}

}  // namespace

std::string FormatPosition(double twips) {
  // Zero (also a negative zero) and values that are no number at all are
  // written as 0, so the file always reads back.
  if (twips == 0 || !std::isfinite(twips)) return "0";
  // Shortest fixed notation that reads back to the same value: "1500",
  // "-300", "1234.5"; never an exponent.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, twips, std::chars_format::fixed);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::optional<double> LeadingNumber(std::string_view value) {
  std::string_view rest = TrimLeadingBlanks(value);
  bool negative = false;
  if (BeginsWith(rest, '+') || BeginsWith(rest, '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = 0;
  while (end < rest.size() && isDigit(rest[end])) ++end;
  const std::size_t wholeDigits = end;
  if (end < rest.size() && rest[end] == '.') {
    std::size_t fractionEnd = end + 1;
    while (fractionEnd < rest.size() && isDigit(rest[fractionEnd])) ++fractionEnd;
    if (wholeDigits > 0 || fractionEnd > end + 1) end = fractionEnd;
  }
  if (end == 0) return 0.0;
  // "5." and ".5" are numbers; from_chars wants a digit before the point.
  std::string digits = wholeDigits == 0 ? "0" : "";
  digits.append(rest.substr(0, end));
  double number = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number,
                                      std::chars_format::fixed);
  if (result.ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  return negative ? -number : number;
}

bool LoadSettingsFile(State& state, const std::string& path) {
  const std::optional<std::string> text = ReadTextFileOrItsBackup(path);
  if (!text) return false;
  LineSplitter lines(*text);
  ReadSystemPart(state, lines);
  ReadDefinitionsPart(state, lines);
  return true;
}

void LoadSettings(State& state, double screenWidth, double screenHeight, double windowWidth,
                  double windowHeight) {
  if (!LoadSettingsFile(state, SettingsReadPath(state))) {
    state.windowLeft = (screenWidth - windowWidth) / 2;
    state.windowTop = (screenHeight - windowHeight) / 2;
  }
  AddBuiltInDefinitions(state);
}

std::string SettingsText(const State& state) {
  std::string text;
  AppendLine(text, kSettingsVersionPrefix, VersionNumber());
  AppendLine(text, kSettingsComment);
  AppendLine(text, kSettingsSystemHeader);
  AppendLine(text, kWriteTop, FormatPosition(state.windowTop));
  AppendLine(text, kWriteLeft, FormatPosition(state.windowLeft));
  AppendLine(text, kWriteFolder, FolderToSave(state));
  AppendLine(text, {});
  AppendLine(text, kSettingsDefinitionAreaStart);
  AppendLine(text, {});
  // Entry 0 is the built-in default; it and the other built-in definitions
  // are never written.
  for (std::size_t i = 1; i < state.definitions.size(); ++i)
    if (!state.definitions[i].builtIn) AppendDefinition(text, state.definitions[i]);
  AppendLine(text, kSettingsDefinitionAreaEnd);
  return text;
}

namespace {

// The path is found once: finding it may list the program folder, and a
// failure names the file that could not be written.
bool WriteSettingsTo(const State& state, const std::string& path,
                     std::string* keptBackup = nullptr) {
  return MakeSettingsFolder(state, path) && ReplaceFile(path, SettingsText(state), keptBackup);
}

}  // namespace

bool WriteSettingsFile(const State& state) {
  return WriteSettingsTo(state, SettingsFilePath(state));
}

void SaveSettings(State& state) { ShowOutcome(state, TrySaveSettings(state)); }

Outcome TrySaveSettings(State& state) {
  const std::string path = SettingsFilePath(state);
  std::string keptBackup;
  if (!WriteSettingsTo(state, path, &keptBackup)) return CanNotWrite(path, keptBackup);
  return Outcome::Done();
}

}  // namespace marlgate
