/*
 * Streams a Chromium Bookmarks file of a given number of links as JSON text, without building the
 * document in memory. A random walk decides at each step whether to open a folder, close one or
 * write a link, and the writer turns that into nested objects. It keeps a stack of the open
 * folders, because a folder's name is printed only when the folder closes. Constructor and
 * destructor write the head and tail of the document, so each root must be closed before the
 * writer goes away, and the text is complete only after that.
 */
#include <string>
#include <string_view>
#include <vector>

#include "content.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

// Folders below a root, the root itself not counted. At this depth a step that would open a folder
// falls through to the next test and closes one instead.
constexpr std::size_t kMaxDepth = 9;

// Writes a profile's Bookmarks file as Chromium lays it out: keys in
// alphabetical order (so a folder's children come before its name), three
// blanks of indent per level, "<" written as \u003C.
class ChromiumWriter {
 public:
  ChromiumWriter(const std::string& path, std::uint64_t seed) : out_(path), random_(seed) {
    out_ << "{\n   \"checksum\": \"0f3c5a29d1b8e4c7a6f0b2d9e8c1a3f5\",\n   \"roots\": {\n";
  }
  // Runs before the members are destroyed, so out_ still takes the closing text.
  ~ChromiumWriter() { out_ << "\n   },\n   \"version\": 1\n}\n"; }

  // The root is on the stack too, hence the minus one. Call it only while a root is open: on an
  // empty stack the unsigned result would wrap around.
  std::size_t Depth() const { return names_.size() - 1; }
  Random& random() { return random_; }

  // One of the three roots; `first` for the first of them.
  void OpenRoot(std::string_view key, std::string_view name, bool first) {
    if (!first) out_ << ",\n";
    out_ << "      \"" << key << "\": ";
    OpenObject(name);
  }
  void CloseRoot() { CloseObject(); }

  void OpenFolder(std::string_view name) {
    Separate();
    OpenObject(name);
  }
  void CloseFolder() { CloseObject(); }

  // A link directly under a root has one name on the stack, so its fields get 3 levels, or 9
  // blanks, and its closing brace 6.
  void Link(std::uint64_t index) {
    Separate();
    const std::string in = Indent(names_.size() + 2);
    out_ << "{\n";
    Fields(in, index);
    out_ << in << "\"name\": \"";
    Escaped(LinkTitle(index));
    out_ << "\",\n" << in << "\"type\": \"url\",\n" << in << "\"url\": \"";
    Escaped(LinkUrl(index));
    out_ << "\"\n" << Indent(names_.size() + 1) << '}';
  }

 private:
  // The name is not on the stack yet, so 3 levels are added here where CloseObject adds 2; both
  // give the same indent.
  void OpenObject(std::string_view name) {
    out_ << "{\n" << Indent(names_.size() + 3) << "\"children\": [ ";
    names_.emplace_back(name);
    empty_.push_back(true);
  }

  // Folders take their id and date when they close, so a folder's id is higher than those of
  // everything inside it.
  void CloseObject() {
    const std::string in = Indent(names_.size() + 2);
    out_ << " ],\n";
    Fields(in, ++stamp_);
    out_ << in << "\"date_modified\": \"0\",\n" << in << "\"name\": \"";
    Escaped(names_.back());
    out_ << "\",\n" << in << "\"type\": \"folder\"\n" << Indent(names_.size() + 1) << '}';
    names_.pop_back();
    empty_.pop_back();
  }

  // Puts a comma before every child but the first. The flag belongs to the innermost open folder,
  // so it must be called before OpenObject pushes a new one.
  void Separate() {
    if (!empty_.back()) out_ << ", ";
    empty_.back() = false;
  }

  void Fields(const std::string& in, std::uint64_t index) {
    const unsigned long long id = ++id_;
    // Stamp gives seconds and the factor makes them microseconds: index 1 gives 14700000037000000.
    out_ << in << "\"date_added\": \"" << (13'300'000'000'000'000ULL + Stamp(index) * 1'000'000)
         << "\",\n"
         << in << "\"date_last_used\": \"0\",\n"
         << in << "\"guid\": \"" << Guid(id) << "\",\n"
         << in << "\"id\": \"" << id << "\",\n";
  }

  // The same id gives the same text. One 64-bit value yields 16 hex digits, lowest four bits
  // first, so the bits are mixed again at digit 16; the hyphens make groups of 8, 4, 4, 4 and 12.
  static std::string Guid(unsigned long long id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string guid;
    std::uint64_t bits = Mix(id);
    for (std::size_t i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
      if (i == 16) bits = Mix(bits);
      guid += kHex[(bits >> ((i % 16) * 4)) & 15];
    }
    return guid;
  }

  void Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
      // Without the cast, the bytes of Japanese text could be negative and pass for control
      // characters. As unsigned values they are copied unchanged.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (byte < 0x20 || c == '<') {
        out_ << "\\u00" << kHex[byte >> 4] << kHex[byte & 15];
      } else {
        out_ << c;
      }
    }
  }

  static std::string Indent(std::size_t levels) { return std::string(levels * 3, ' '); }

  OutputFile out_;
  Random random_;
  std::vector<std::string> names_;
  std::vector<bool> empty_;
  unsigned long long stamp_ = 0, id_ = 3;
};

}  // namespace

void WriteChromiumBookmarks(const std::string& path, std::size_t links, std::uint64_t seed) {
  ChromiumWriter writer(path, seed);
  Random& random = writer.random();
  // Most links on the bookmark bar, many in "Other bookmarks", a few synced
  // from a phone.
  const struct {
    std::string_view key, name;
    std::size_t share;  // percent of the links
  } roots[] = {{"bookmark_bar", "Bookmarks bar", 60},
               {"other", "Other bookmarks", 35},
               {"synced", "Mobile bookmarks", 5}};
  std::size_t index = 0;
  for (const auto& root : roots) {
    writer.OpenRoot(root.key, root.name, index == 0);
    // The last root takes whatever remains, so rounding loses no link: 99 links split into 59, 34
    // and 6.
    const std::size_t end = root.key == "synced" ? links : index + links * root.share / 100;
    while (index < end) {
      const std::size_t step = random.Below(1000);
      if (step < 45 && writer.Depth() < kMaxDepth) {
        writer.OpenFolder(FolderName(random));
      } else if (step < 85 && writer.Depth() > 0) {
        writer.CloseFolder();
      } else {
        // After the first hundred, about 4% repeat the address and title of an earlier link. The
        // index still advances, so repeats count toward the total.
        const bool duplicate = index > 100 && random.Percent(4);
        writer.Link(duplicate ? random.Below(index) : index);
        ++index;
      }
    }
    while (writer.Depth() > 0) writer.CloseFolder();
    writer.CloseRoot();
  }
}

}  // namespace marlgate::bench
