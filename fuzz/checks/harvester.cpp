// The HTML link harvester over the input as a page.
#include "fuzz/properties.h"

#include <string>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// The scheme as a browser reads a plain attribute value: leading blanks and
// control characters skipped, tabs and line breaks dropped, any case.
std::string PlainScheme(std::string_view url) {
  std::string scheme;
  for (const char c : url) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (scheme.empty() && static_cast<unsigned char>(c) <= ' ') continue;
    if (c == ':') return scheme;
    scheme += ToLowerAscii(c);
  }
  return {};
}

// What a foreign page must never bring in: markup in a title, an address
// that runs script or carries a page of its own.
std::string ForeignContentProblems(const State& state, NodeId link) {
  const std::string_view url = state.tree.Key(link), title = state.tree.Text(link);
  if (title.find('<') != npos) return "the harvested title " + Quoted(title) + " holds markup";
  const std::string scheme = PlainScheme(url);
  if (scheme == "javascript" || scheme == "vbscript" || scheme == "data")
    return "the harvested address " + Quoted(url) + " runs script";
  return {};
}

// Script or an event attribute in a page converted with the built-in
// definition, whose templates write neither: a value left its place.
std::string InjectedMarkupProblems(std::string_view output) {
  const std::string lowered = ToLowerAscii(output);
  if (lowered.find("<script") != npos) return "the converted page holds \"<script\"";
  for (std::size_t open = lowered.find('<'); open != npos; open = lowered.find('<', open + 1)) {
    const std::size_t close = lowered.find('>', open);
    const std::string_view tag = std::string_view(lowered).substr(open, close - open);
    for (std::size_t on = tag.find("on"); on != npos; on = tag.find("on", on + 1)) {
      const char before = on > 0 ? tag[on - 1] : '<';
      if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != '"' &&
          before != '\'')
        continue;
      std::size_t end = on + 2;
      while (end < tag.size() && tag[end] >= 'a' && tag[end] <= 'z') ++end;
      while (end < tag.size() && (tag[end] == ' ' || tag[end] == '\t')) ++end;
      if (end > on + 2 && end < tag.size() && tag[end] == '=')
        return "the converted page holds the event attribute " + Quoted(tag.substr(on, end - on));
    }
    if (close == npos) break;
  }
  return {};
}

}  // namespace

std::string CheckHarvest(std::string_view input) {
  State state;
  ResetTree(state);
  HarvestLinks(state, input);
  FinishReading(state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  if (auto problems = CutsProblems(state, input); !problems.empty()) return problems;
  const NodeId root = *RootNode(state);
  if (state.tree.Count() != 1 + state.tree.Children(root)) return "a harvested page gave folders";
  for (NodeId link : ChildrenOf(state, root)) {
    const std::string_view url = state.tree.Key(link);
    if (!Contains(url, "http://") && !Contains(url, "https://"))
      return "the address " + Quoted(url) + " is not a web address";
    if (auto problems = ForeignContentProblems(state, link); !problems.empty()) return problems;
  }

  SeedDefinitions(state);
  ConvertTree(state);
  if (auto problems = InjectedMarkupProblems(state.output); !problems.empty()) return problems;

  const std::string path = FreshFolder("harvester") + "/page.html";
  if (!test::TryWriteBytes(path, input)) return "cannot write the page";
  State fromFile;
  ReadAnyHtmlFile(fromFile, path);
  return TreeDiffers("the page read from its file", fromFile, state);
}

}  // namespace marlgate::fuzz
