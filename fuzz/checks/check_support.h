// Helpers the fuzz checks share besides the test support library: a fresh
// folder per check, cutting the input into pieces, and readable descriptions
// of what differs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "support/raw_files.h"
#include "support/tree_dump.h"

namespace marlgate::fuzz {

// Cuts the input into pieces for checks that need more than one text.
constexpr char kPieceSeparator = '\0';

// A fresh, empty folder below one scratch folder that is removed when the
// process ends.
std::string FreshFolder(std::string_view name);

// The input cut at separator bytes into exactly `count` pieces (missing
// pieces are empty; the last piece keeps any further separators).
std::vector<std::string_view> Pieces(std::string_view input, std::size_t count);

std::string Quoted(std::string_view text);
std::string Differs(std::string_view what, std::string_view got, std::string_view expected);
// Empty when both trees are the same node for node, else where they part.
std::string TreeDiffers(std::string_view what, const State& got, const State& expected);
bool Contains(std::string_view haystack, std::string_view needle);

std::vector<NodeId> ChildrenOf(const State& state, NodeId node);

// What every finished read leaves behind, besides the tree itself.
std::string AfterReadProblems(const State& state);
// Every link key and every node text is a cut of the input.
std::string CutsProblems(const State& state, std::string_view input);

}  // namespace marlgate::fuzz
