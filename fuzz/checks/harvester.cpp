// The HTML link harvester over the input as a page.
#include "fuzz/properties.h"

#include <string>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {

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
