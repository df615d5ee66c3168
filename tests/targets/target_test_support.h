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

// Replaces the comment written behind `url` in the page file, as a user
// editing the page would.
inline void TypeComment(const std::string& path, std::string_view url, std::string_view comment) {
  std::string page = ReadBytes(path);
  const std::size_t at = page.find(url);
  if (at == std::string::npos) throw std::runtime_error("no link " + std::string(url));
  const std::size_t from = page.find(kCommentFrom, at) + kCommentFrom.size();
  const std::size_t end = page.find(kCommentEnd, from);
  page.replace(from, end - from, comment);
  WriteBytes(path, page);
}

// Types comments[i] into the i-th comment slot of the page, in page order,
// whatever the links' addresses.
inline void TypeCommentsInOrder(const std::string& path, const std::vector<std::string>& comments) {
  std::string page = ReadBytes(path);
  std::size_t at = 0;
  for (const std::string& comment : comments) {
    const std::size_t from = page.find(kCommentFrom, at);
    if (from == std::string::npos) throw std::runtime_error("too few comment slots");
    const std::size_t begin = from + kCommentFrom.size();
    const std::size_t end = page.find(kCommentEnd, begin);
    page.replace(begin, end - begin, comment);
    at = begin + comment.size() + kCommentEnd.size();
  }
  WriteBytes(path, page);
}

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
