#include "targets/page_names.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/constants.h"
#include "io/text.h"

namespace marlgate {
namespace {

// A page name leaves room for the temporary name of its rewrite
// (".NAME.XXXXXX") within the longest name a file system takes.
constexpr std::size_t kLongestPageName = 255 - 8;
constexpr char kNameReplacement = '_';
constexpr std::string_view kCannotBeInName("/\\\0", 3);

bool CanNamePageAfter(std::string_view text) { return text.find_first_of(kCannotBeInName) == npos; }

std::string MadeUpBase(std::string_view text) {
  std::string base(text);
  for (char& c : base)
    if (kCannotBeInName.find(c) != npos) c = kNameReplacement;
  return base;
}

// `base` + `suffix` + the extension, the base cut behind a whole character
// when the name would be too long.
std::string PageName(std::string_view base, std::string_view extension,
                     std::string_view suffix = {}) {
  const std::size_t room = kLongestPageName - suffix.size() - extension.size();
  if (base.size() > room) {
    std::size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base = base.substr(0, keep);
  }
  std::string name(base);
  name += suffix;
  name += extension;
  return name;
}

std::string NumberedPageName(std::string_view base, std::string_view extension, unsigned number) {
  return PageName(base, extension, " (" + std::to_string(number) + ")");
}

// The names handed out so far, compared ignoring ASCII case.
class TakenNames {
 public:
  explicit TakenNames(std::string_view extension) {
    Claim(std::string(kIndexPageStem) + std::string(extension));
  }
  bool Claim(std::string_view name) { return names_.insert(ToLowerAscii(name)).second; }

 private:
  std::unordered_set<std::string> names_;
};

}  // namespace

std::string PageExtension(std::string_view definitionExtension) {
  std::string_view ending = TrimBlanks(definitionExtension);
  if (ending.starts_with('.')) ending.remove_prefix(1);
  constexpr std::size_t kLongestEnding = 16;
  if (ending.empty() || ending.size() > kLongestEnding ||
      ending.find_first_of(kCannotBeInName) != npos)
    return std::string(kPageExtension);
  std::string extension(".");
  extension += ending;
  return extension;
}

std::vector<std::string> DirectoryPageNames(const std::vector<std::string_view>& folderTexts,
                                            std::string_view extension) {
  std::vector<std::optional<std::string>> names(folderTexts.size());
  TakenNames taken(extension);
  std::unordered_map<std::string, unsigned> nextNumber;  // per base, lower-cased
  const auto giveNumbered = [&](std::size_t i, const std::string& base) {
    unsigned& number = nextNumber[ToLowerAscii(base)];
    std::string name;
    do name = NumberedPageName(base, extension, ++number);
    while (!taken.Claim(name));
    names[i] = std::move(name);
  };
  // Every folder that can keep its own name does, so adding a duplicate
  // folder never renames the page of another.
  for (std::size_t i = 0; i < folderTexts.size(); ++i) {
    if (!CanNamePageAfter(folderTexts[i])) continue;
    std::string name = PageName(folderTexts[i], extension);
    if (taken.Claim(name)) names[i] = std::move(name);
  }
  for (std::size_t i = 0; i < folderTexts.size(); ++i)
    if (!names[i] && CanNamePageAfter(folderTexts[i])) giveNumbered(i, std::string(folderTexts[i]));
  // Made-up names last: they take what is left.
  for (std::size_t i = 0; i < folderTexts.size(); ++i) {
    if (names[i]) continue;
    const std::string base = MadeUpBase(folderTexts[i]);
    std::string name = PageName(base, extension);
    if (taken.Claim(name))
      names[i] = std::move(name);
    else
      giveNumbered(i, base);
  }
  std::vector<std::string> given;
  given.reserve(names.size());
  for (std::optional<std::string>& name : names) given.push_back(std::move(*name));
  return given;
}

}  // namespace marlgate
