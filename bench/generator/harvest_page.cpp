/*
 * Builds an HTML page of random paragraphs until a byte target is reached, mixing prose with
 * anchors in many spellings. The paragraph loop and the anchors draw from one random stream owned
 * by the writer, so adding or reordering a draw changes everything after it.
 */
#include <string_view>

#include "content.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

constexpr std::size_t kLineWidth = 110;

// Writes running text wrapped near a fixed width, anchors in between.
class HarvestWriter {
 public:
  HarvestWriter(const std::string& path, std::uint64_t seed) : out_(path), random_(seed) {}

  std::size_t Written() const { return out_.Written(); }
  Random& random() { return random_; }

  // Wraps after a piece, never inside it, so lines can run past the limit. At column 100, a piece
  // of 10 gives 110 and a space follows; a piece of 11 gives 111 and a line break.
  void Text(std::string_view text) {
    out_ << text;
    column_ += text.size();
    if (column_ > kLineWidth) {
      out_ << '\n';
      column_ = 0;
    } else {
      out_ << ' ';
    }
  }

  void Anchor() {
    // The number is used up even by kinds that do not write its address, such as the mail link.
    const std::uint64_t index = next_++;
    const std::string url = LinkUrl(index);
    const std::string title = LinkTitle(index);
    // The limits below are cumulative: under 60 is 60 percent, 60 to 69 the next 10. Draws of 91
    // to 93 become mail links while index is 10 or less.
    const std::size_t kind = random_.Below(100);
    if (kind < 60) {
      Text("<A HREF=\"" + url + "\">" + title + "</A>");
    } else if (kind < 70) {
      Text("<a href=\"" + url + "\" target=\"_blank\">" + title + "</a>");
    } else if (kind < 76) {
      Text("<A HREF=\"" + url + "\"><B>" + title + "</B></A>");  // title lost to markup
    } else if (kind < 82) {
      Text("<A HREF=\"/" + std::string(Sentence(random_, 1)) + ".html\">relative</A>");
    } else if (kind < 86) {
      // Anchors written back to back.
      Text("<A HREF=\"" + url + "\">" + title + "</A><A HREF=\"" + LinkUrl(next_++) +
           "\">next</A>");
    } else if (kind < 89) {
      Text("<A HREF='" + url + "'>" + title + "</A>");
    } else if (kind < 91) {
      Text("<A CLASS=\"nav\" HREF=\"" + url + "\">" + title + "</A>");  // not an opening it knows
    } else if (kind < 94 && index > 10) {
      Text("<A HREF=\"" + LinkUrl(random_.Below(index)) + "\">again</A>");  // a repeat
    } else {
      Text("<A HREF=\"mailto:someone@example.org\">mail</A>");
    }
  }

 private:
  OutputFile out_;
  Random random_;
  std::size_t column_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace

void WriteHarvestPage(const std::string& path, std::size_t bytes, std::uint64_t seed) {
  HarvestWriter writer(path, seed);
  writer.Text("<HTML><HEAD><TITLE>Links</TITLE></HEAD><BODY>\n<H1>Links</H1>");
  Random& random = writer.random();
  // Tested once per paragraph, so the page ends somewhat above the target.
  while (writer.Written() < bytes) {
    writer.Text("<P>");
    const std::size_t sentences = 2 + random.Below(6);
    for (std::size_t s = 0; s < sentences; ++s) {
      writer.Text(Sentence(random, 3 + random.Below(10)));
      if (random.Percent(60)) writer.Anchor();
    }
    writer.Text("</P>");
  }
  writer.Text("</BODY></HTML>");
}

}  // namespace marlgate::bench
