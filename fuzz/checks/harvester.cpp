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

  const std::string path = FreshFolder("harvester") + "/page.html";
  if (!test::TryWriteBytes(path, input)) return "cannot write the page";
  State fromFile;
  ReadAnyHtmlFile(fromFile, path);
  if (test::DumpTree(fromFile) != test::DumpTree(state))
    return Differs("the page read from its file", test::DumpTree(fromFile), test::DumpTree(state));
  return {};
}

}  // namespace marlgate::fuzz
