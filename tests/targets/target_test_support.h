// Small helpers shared by the target tests: building a tree as a read
// would, typing a comment into a written page, and simulating write faults.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/definitions.h"
#include "core/constants.h"
#include "core/selector.h"
#include "core/state.h"
#include "io/files.h"
#include "support/test_support.h"
#include "support/typed_comments.h"

namespace marlgate::test {

// Fills the tree the way a reader does: ResetTree, nodes, FinishReading.
class TreeBuilder {
 public:
  explicit TreeBuilder(State& state) : state_(state) {
    if (state_.definitions.empty()) SeedDefinitions(state_);
    ResetTree(state_);
  }
  // Gives the new folder's key.
  std::string Folder(std::string_view text, std::string_view parentKey = kRootKey) {
    std::string key = MakeFolderKey(state_, text);
    state_.tree.Add(parentKey, key, text);
    return key;
  }
  TreeBuilder& Link(std::string_view url, std::string_view title,
                    std::string_view parentKey = kRootKey) {
    state_.tree.Add(parentKey, url, title);
    return *this;
  }
  void Finish() { FinishReading(state_); }

 private:
  State& state_;
};

// Makes ReplaceFile fail at one stage for the life of the object.
class ReplaceFault {
 public:
  explicit ReplaceFault(std::string_view failingStage) : stage_(failingStage) {
    replaceFileFaultForTesting = [this](std::string_view stage) { return stage != stage_; };
  }
  ~ReplaceFault() { replaceFileFaultForTesting = nullptr; }
  ReplaceFault(const ReplaceFault&) = delete;
  ReplaceFault& operator=(const ReplaceFault&) = delete;

 private:
  std::string stage_;
};

}  // namespace marlgate::test
