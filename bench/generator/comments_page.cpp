/*
 * Generates an HTML page holding a link area, as a conversion leaves it, with user comments filled
 * in and hand-written text above and below. The links come from the same index-based address and
 * title functions as the bookmark inputs, so a page and a bookmark file of equal size match. The
 * seed decides only the folder names and the comments.
 */
#include <string>
#include <string_view>

#include "content.h"
#include "core/constants.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

constexpr std::size_t kLinksPerFolder = 20;
constexpr std::size_t kTopLevelLinks = 30;

// Writes what the built-in default definition produces, then what a user
// does to it: comments rewritten, emptied, spread over lines, with markup.
class PageWriter {
 public:
  PageWriter(const std::string& path, std::uint64_t seed) : out_(path), random_(seed) {}

  void Line(std::string_view text) { out_ << text << kNewLine; }
  void Tabs(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out_ << '\t';
  }
  Random& random() { return random_; }

  void FolderStart(std::string_view name) {
    Tabs(2);
    out_ << "<H3>" << name << "</H3>" << kNewLine;
    Tabs(2);
    Line("<UL>");
  }
  void FolderEnd() {
    Tabs(2);
    Line("</UL>");
  }

  // The comment stands between its two markers on the lines after the link. Depth is 1 for links
  // at the top and 2 inside a folder, and affects only the tabs.
  void Item(std::uint64_t index, std::size_t depth) {
    Tabs(depth);
    out_ << kLinkMarker << "<LI><A HREF=\"" << LinkUrl(index) << "\">" << LinkTitle(index) << "</A>"
         << kNewLine;
    Tabs(depth + 1);
    Line("<P>");
    Tabs(depth + 1);
    out_ << kCommentFrom << Comment() << kCommentEnd << kNewLine;
    Tabs(depth + 1);
    Line("</P>");
  }

 private:
  // Of 100 links about 70 keep the default text, 5 have an empty comment, 20 a sentence of 3 to 17
  // words, and 5 markup that runs over two lines.
  std::string Comment() {
    const std::size_t kind = random_.Below(100);
    if (kind < 70) return std::string(kNoComment);
    if (kind < 75) return "";
    if (kind < 95) return Sentence(random_, 3 + random_.Below(15));
    return "<B>" + Sentence(random_, 5) + "</B>\r\n\t\t<BR>" + Sentence(random_, 8);
  }

  OutputFile out_;
  Random random_;
};

}  // namespace

void WriteCommentsPage(const std::string& path, std::size_t links, std::uint64_t seed) {
  PageWriter page(path, seed);
  page.Line("<HTML><HEAD><TITLE>My bookmarks</TITLE></HEAD>");
  page.Line("<BODY BGCOLOR=\"#FFFFFF\">");
  page.Line("<H1>My bookmarks</H1>");
  page.Line("<P>Written by hand above the link area; kept on every regeneration.</P>");
  page.Line(kLinkAreaStart);
  page.Line("<H2>Bookmark</H2>");
  page.Line("<UL>");
  std::uint64_t index = 0;
  for (; index < kTopLevelLinks && index < links; ++index) page.Item(index, 1);
  // With 100 links, 30 stand at the top, three folders hold 20 each and a last one holds 10.
  while (index < links) {
    page.FolderStart(FolderName(page.random()));
    for (std::size_t i = 0; i < kLinksPerFolder && index < links; ++i, ++index) page.Item(index, 2);
    page.FolderEnd();
  }
  page.Line("</UL>");
  page.Line("<HR>");
  page.Line(kLinkAreaEnd);
  page.Line("<P>A footer of the page's own.</P>");
  page.Line("</BODY></HTML>");
}

}  // namespace marlgate::bench
