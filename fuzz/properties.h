// Properties that must hold for every input a reader or writer is given;
// each check lives in fuzz/checks/ under the name of its target.
//
// Each check takes arbitrary bytes, runs one operation on them and gives a
// description of the first property that failed (empty when all held). The
// libFuzzer targets and the replay test of the robustness suite share them,
// so an input the fuzzer found stays a failing test once it is saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate::fuzz {

using Check = std::string (*)(std::string_view input);

// The Navigator reader over the input as a bookmark file.
std::string CheckNavigatorRead(std::string_view input);
// One Favorites shortcut file: its address, its title, and a Favorites
// folder holding just that file.
std::string CheckShortcut(std::string_view input);
// The HTML link harvester over the input as a page.
std::string CheckHarvest(std::string_view input);
// Template expansion with the template and the node's texts from the input.
std::string CheckExpand(std::string_view input);
// Comments read back from the input as a page, and comments carried through
// a conversion and a read-back.
std::string CheckComments(std::string_view input);
// The link area of the input as a page, rewritten on disk.
std::string CheckLinkArea(std::string_view input);
// The input as a settings file: load, then save, load, save.
std::string CheckSettings(std::string_view input);
// The input as a Wine registry file, and a value written into one.
std::string CheckRegistry(std::string_view input);
// The Firefox reader over a places.sqlite made of the rows the input describes.
std::string CheckFirefoxRead(std::string_view input);
// The Chromium reader over the input as a Bookmarks file.
std::string CheckChromiumRead(std::string_view input);

struct NamedCheck {
  std::string_view name;  // also the folder name below fuzz/corpus and fuzz/regressions
  Check check;
};
const std::vector<NamedCheck>& AllChecks();

// The first broken invariant of the tree and the selector after a read
// (one root, unique keys that Item finds, consistent links between nodes,
// childless links, the selector as FinishReading fills it); empty when none.
// Walks iteratively, so trees of any depth are fine.
std::string TreeProblems(const State& state);

}  // namespace marlgate::fuzz
