/*
 * Turns short texts into the state the conversion tests start from: an indented outline becomes
 * the link tree, and name=value lines become templates. BuildTree comes before SetTicks, which
 * needs the selector of the finished tree; UseDefinition can run before or after either.
 */
#include "outline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "convert/definitions.h"
#include "core/selector.h"
#include "io/lines.h"

namespace marlgate::test {

void BuildTree(State& state, std::string_view outline) {
  ResetTree(state);
  std::vector<std::string> parents{std::string(state.tree.Key(*RootNode(state)))};
  LineSplitter lines(outline);
  for (std::string_view line; lines.Next(line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;
    const std::size_t level = indent / 2 + 1;
    // Two blanks make a level, so a line may go at most one deeper than the node before it. This
    // check also means the resize below only shrinks the list, never adding empty keys.
    if (level > parents.size()) throw std::invalid_argument("outline skips a level");
    parents.resize(level);
    const std::string_view body = line.substr(indent + 2);
    if (line[indent] == '+') {
      const std::string key = MakeFolderKey(state, body);
      if (!state.tree.Add(parents.back(), key, body)) throw std::invalid_argument(key);
      parents.push_back(key);
    } else {
      // Without a blank the whole body is the address and the title is empty.
      const std::size_t blank = body.find(' ');
      const std::string_view url = body.substr(0, blank);
      const std::string_view title =
          blank == std::string_view::npos ? std::string_view() : body.substr(blank + 1);
      if (!state.tree.Add(parents.back(), url, title))
        throw std::invalid_argument(std::string(line));
      // A link becomes a possible parent too, so a deeper line after it is added below the link.
      parents.push_back(std::string(url));
    }
  }
  FinishReading(state);
}

ConvertDefinition ParseTemplates(std::string_view text) {
  ConvertDefinition definition;
  const std::pair<std::string_view, std::string*> fields[] = {
      {"Before", &definition.Before}, {"After", &definition.After}, {"Begin", &definition.Begin},
      {"Finish", &definition.Finish}, {"Item", &definition.Item},
  };
  LineSplitter lines(text);
  for (std::string_view line; lines.Next(line);) {
    // Splits at the first equals sign, so a value may contain more of them, as HTML attributes do.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    for (const auto& [name, field] : fields)
      if (line.substr(0, equals) == name) *field = line.substr(equals + 1);
  }
  return definition;
}

void UseDefinition(State& state, const ConvertDefinition& templates) {
  // Seeding first leaves the default at 0, so the test's entry is always 1.
  SeedDefinitions(state);
  state.selectedDefinition = AddDefinition(state, "test");
  state.definitions[state.selectedDefinition].templates = templates;
}

void SetTicks(State& state, std::string_view pattern) {
  // A wrong length fails the test but returns only from here, with the ticks unchanged.
  ASSERT_EQ(pattern.size(), state.selector.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) state.selector[i].ticked = pattern[i] == 'x';
}

}  // namespace marlgate::test
