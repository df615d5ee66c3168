// The link area of the input as a page, rewritten on disk.
#include "fuzz/properties.h"

#include <string>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// The line end a regenerated page's area gets: that of the page's first
// line (CR LF when it has none).
std::string_view PageLineEnd(std::string_view page) {
  const std::size_t lineFeed = page.find('\n');
  return lineFeed != npos && (lineFeed == 0 || page[lineFeed - 1] != '\r') ? "\n" : "\r\n";
}

// The area as a page with the line end `lineEnd` holds it: with LF, each CR
// LF outside the notes (between "<!--FROM-->" and "<!--END-->") becomes LF;
// a note keeps every byte.
std::string AreaWith(std::string_view area, std::string_view lineEnd) {
  if (lineEnd == "\r\n") return std::string(area);
  std::string out;
  bool inNote = false;
  for (std::size_t at = 0; at < area.size();) {
    const std::string_view marker = inNote ? kCommentEnd : kCommentFrom;
    if (area.substr(at, marker.size()) == marker) {
      out += marker;
      at += marker.size();
      inNote = !inNote;
    } else if (!inNote && area.substr(at, 2) == "\r\n") {
      out += '\n';
      at += 2;
    } else {
      out += area[at++];
    }
  }
  return out;
}

std::string PageProblems(std::string_view page, std::string_view area, const std::string& path,
                         std::string_view written, const std::vector<std::string>& errors,
                         const State& state) {
  const std::size_t start = FindNoCase(page, kLinkAreaStart);
  const std::size_t end =
      start == npos ? npos : FindNoCase(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) {
    if (written != page) return Differs("a page without linkage was changed", written, page);
    if (errors != std::vector<std::string>{std::string(kMsgNoLinkage)})
      return "a page without linkage was not refused with its message";
    return {};
  }
  if (!errors.empty()) return "error " + Quoted(errors.front()) + " for " + path;
  if (state.status != kStatusHtmlFileComplete) return "status is " + Quoted(state.status);
  if (state.output != area) return "the output buffer changed";
  if (written.substr(0, start) != page.substr(0, start))
    return Differs("the text before the link area", written.substr(0, start),
                   page.substr(0, start));
  const std::string_view lineEnd = PageLineEnd(page);
  std::string tail(page.substr(end));
  if (!EndsWithLineEnd(tail)) tail += lineEnd;
  if (written.size() < tail.size() || written.substr(written.size() - tail.size()) != tail)
    return Differs("the text from the END marker on", written, tail);
  const std::string middle =
      std::string(kLinkAreaStart) + std::string(lineEnd) + AreaWith(area, lineEnd);
  if (written.size() != start + middle.size() + tail.size() ||
      written.substr(start, middle.size()) != middle)
    return Differs("the link area", written.substr(start), middle);
  return {};
}

struct LinkAreaRun {
  std::string written;
  std::vector<std::string> errors;
};

LinkAreaRun RunWriteLinkArea(State& state, const std::string& path) {
  LinkAreaRun run;
  state.ui.errorBox = [&run](std::string_view text) { run.errors.emplace_back(text); };
  WriteLinkArea(state, path, false);
  state.ui.errorBox = nullptr;
  run.written = test::TryReadBytes(path).value_or("<missing>");
  return run;
}

}  // namespace

std::string CheckLinkArea(std::string_view input) {
  const std::size_t cut = input.find(kPieceSeparator);
  const std::string_view page = input.substr(0, cut);
  const std::string area(cut == npos ? std::string_view("<LI>link</LI>\r\n")
                                     : input.substr(cut + 1));
  const std::string path = FreshFolder("link-area") + "/page.html";
  if (!test::TryWriteBytes(path, page)) return "cannot write the page";

  State state;
  state.output = area;
  const LinkAreaRun first = RunWriteLinkArea(state, path);
  if (auto problems = PageProblems(page, area, path, first.written, first.errors, state);
      !problems.empty())
    return problems;

  // Regenerating with the same links gives the same file, unless the links
  // themselves hold an END marker (the next regeneration ends the area there).
  if (!first.errors.empty() || FindNoCase(area, kLinkAreaEnd) != npos) return {};
  const LinkAreaRun second = RunWriteLinkArea(state, path);
  if (second.written != first.written)
    return Differs("the page regenerated a second time", second.written, first.written);
  return {};
}

}  // namespace marlgate::fuzz
