#include <string>
#include <string_view>

#include "content.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

constexpr std::size_t kMaxDepth = 9;
constexpr std::string_view kHeader[] = {
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
    "<!-- This is an automatically generated file.",
    "     It will be read and overwritten.",
    "     DO NOT EDIT! -->",
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">",
    "<TITLE>Bookmarks</TITLE>",
    "<H1>Bookmarks</H1>",
    "",
    "<DL><p>"};

// Writes folders and links in the layout browsers export, one entry per line.
class NavigatorWriter {
 public:
  NavigatorWriter(const std::string& path, std::string_view lineEnd, std::uint64_t seed)
      : out_(path), eol_(lineEnd), random_(seed) {
    for (std::string_view line : kHeader) Line(line);
  }
  ~NavigatorWriter() {
    while (depth_ > 0) CloseFolder();
    Line("</DL>");
  }

  std::size_t Depth() const { return depth_; }
  Random& random() { return random_; }

  void OpenFolder(std::string_view name) {
    Indent();
    out_ << "<DT><H3 ADD_DATE=\"" << Stamp(stamp_) << "\" LAST_MODIFIED=\"" << Stamp(stamp_ + 1)
         << "\">" << name << "</H3>" << eol_;
    Indent();
    out_ << "<DL><p>" << eol_;
    ++depth_;
    ++stamp_;
  }

  void CloseFolder() {
    --depth_;
    Indent();
    out_ << "</DL><p>" << eol_;
  }

  // Link line for the address and title of link number `index`.
  void Link(std::uint64_t index) {
    const std::size_t kind = random_.Below(100);
    Indent();
    if (kind < 2) out_ << "<HR>    ";  // a separator and the next entry on one line
    if (kind < 5) {
      out_ << "<dt><a href=\"" << LinkUrl(index) << "\" add_date=\"" << Stamp(index) << "\">";
    } else {
      out_ << "<DT><A HREF=\"" << LinkUrl(index) << "\" ADD_DATE=\"" << Stamp(index)
           << "\" LAST_MODIFIED=\"" << Stamp(index + 7) << '"';
      if (random_.Percent(50)) out_ << " ICON_URI=\"" << IconUri(index) << '"';
      if (random_.Percent(4)) out_ << " ICON=\"" << IconData(random_) << '"';
      out_ << '>';
    }
    out_ << LinkTitle(index) << (kind < 5 ? "</a>" : "</A>") << eol_;
    if (random_.Percent(20)) Description();
  }

  void Separator() {
    Indent();
    out_ << "<HR>" << eol_;
  }

 private:
  void Line(std::string_view text) { out_ << text << eol_; }
  void Indent() {
    for (std::size_t i = 0; i <= depth_; ++i) out_ << "    ";
  }
  static std::string IconUri(std::uint64_t index) {
    std::string url = LinkUrl(index);
    const std::size_t hostEnd = url.find('/', url.find("//") + 2);
    return url.substr(0, hostEnd) + "/favicon.ico";
  }
  void Description() {
    Indent();
    out_ << "<DD>" << Sentence(random_, 4 + random_.Below(12));
    if (random_.Percent(15)) out_ << eol_ << Sentence(random_, 6);  // a second line of it
    out_ << eol_;
  }

  OutputFile out_;
  std::string_view eol_;
  Random random_;
  std::size_t depth_ = 0;
  std::uint64_t stamp_ = 0;
};

}  // namespace

void WriteNavigatorFile(const std::string& path, std::size_t links, std::string_view lineEnd,
                        std::uint64_t seed) {
  NavigatorWriter writer(path, lineEnd, seed);
  Random& random = writer.random();
  for (std::size_t index = 0; index < links;) {
    const std::size_t step = random.Below(1000);
    if (step < 45 && writer.Depth() < kMaxDepth) {
      writer.OpenFolder(FolderName(random));
    } else if (step < 85 && writer.Depth() > 0) {
      writer.CloseFolder();
    } else if (step < 88) {
      writer.Separator();
    } else {
      // Some addresses are bookmarked twice, in another folder.
      const bool duplicate = index > 100 && random.Percent(4);
      writer.Link(duplicate ? random.Below(index) : index);
      ++index;
    }
  }
}

void WriteDirectoryNavigatorFile(const std::string& path, std::size_t topLevelFolders,
                                 std::size_t linksPerFolder, std::uint64_t seed) {
  NavigatorWriter writer(path, "\n", seed);
  Random& random = writer.random();
  std::uint64_t index = 0;
  for (std::size_t i = 0; i < 20; ++i) writer.Link(index++);
  for (std::size_t folder = 0; folder < topLevelFolders; ++folder) {
    // Unique names with a few repeats; the repeats get numbered pages.
    writer.OpenFolder(random.Percent(3) ? std::string("Misc")
                                        : FolderName(random) + " " + std::to_string(folder));
    const std::size_t nestedAt = linksPerFolder / 2;
    for (std::size_t link = 0; link < linksPerFolder; ++link) {
      if (link == nestedAt) writer.OpenFolder(FolderName(random));
      writer.Link(index++);
    }
    writer.CloseFolder();
    writer.CloseFolder();
  }
}

void WriteReusedAddressFile(const std::string& path, std::size_t addressBytes,
                            std::size_t repeats) {
  OutputFile out(path);
  out << "<DL><p>\n    <DT><A HREF=\"http://long.example/";
  const std::string piece(1 << 16, 'a');
  for (std::size_t left = addressBytes; left > 0;) {
    const std::size_t n = left < piece.size() ? left : piece.size();
    out << std::string_view(piece).substr(0, n);
    left -= n;
  }
  out << "\">Long</A>\n";
  // No closing quote after the address: each line stands for the one above.
  for (std::size_t i = 0; i < repeats; ++i)
    out << "    <DT><A HREF=\"http://unclosed.example/>Repeat "
        << static_cast<unsigned long long>(i) << "</A>\n";
  out << "</DL><p>\n";
}

}  // namespace marlgate::bench
