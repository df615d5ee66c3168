/*
 * Builds a folder tree of Internet shortcut files on disk, two levels deep, replacing the tree
 * that was there. One writer goes through all folders with a running link index, so each shortcut
 * gets its own address, while file names are kept unique only within their folder.
 */
#include <filesystem>
#include <string_view>

#include "content.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

// A top-level folder and its subfolders make a group of five, which is why the number of folders
// is divided by this plus one.
constexpr std::size_t kSubfoldersPerTopLevel = 4;

// A shortcut file as the browser writes it, CR LF line ends.
void WriteShortcut(const std::filesystem::path& file, std::uint64_t index, Random& random) {
  OutputFile out(file.string());
  const std::string url = LinkUrl(index);
  out << "[DEFAULT]\r\nBASEURL=" << url << "\r\n[InternetShortcut]\r\nURL=" << url << "\r\n";
  if (random.Percent(50)) out << "IDList=\r\nHotKey=0\r\nIconIndex=1\r\n";
  out << "Modified=" << Stamp(index) << "D01C8A2B3\r\n";
}

// A file name for the title of link `index`; unique in its folder by `n`.
std::string ShortcutName(std::uint64_t index, std::size_t n, Random& random) {
  // Titles can be empty or repeat, so an empty one is replaced and the position in the folder is
  // appended, as in "News (3).url". About a fifth get the extension in capitals.
  std::string title = LinkTitle(index);
  if (title.empty()) title = "page";
  title.append(" (" + std::to_string(n) + ")");
  title.append(random.Percent(20) ? ".URL" : ".url");
  return title;
}

class FavoritesWriter {
 public:
  FavoritesWriter(std::size_t perFolder, std::uint64_t seed)
      : perFolder_(perFolder), random_(seed) {}

  void Folder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (std::size_t n = 0; n < perFolder_; ++n) {
      WriteShortcut(folder / ShortcutName(index_, n, random_), index_, random_);
      ++index_;
    }
  }
  Random& random() { return random_; }

 private:
  std::size_t perFolder_;
  Random random_;
  std::uint64_t index_ = 0;
};

}  // namespace

void WriteFavoritesTree(const std::string& folder, std::size_t shortcuts, std::size_t folders,
                        std::uint64_t seed) {
  const std::filesystem::path root(folder);
  // Files left from an earlier run with other counts would otherwise stay in the tree and be read
  // too.
  std::filesystem::remove_all(root);
  // 100 folders and 1000 shortcuts give 20 top-level folders and 10 shortcuts in each folder. Both
  // divisions round down, and the number of folders must not be zero.
  const std::size_t topLevel = folders / (kSubfoldersPerTopLevel + 1);
  FavoritesWriter writer(shortcuts / folders, seed);
  for (std::size_t t = 0; t < topLevel; ++t) {
    const std::filesystem::path top =
        root / (FolderName(writer.random()) + " " + std::to_string(t));
    writer.Folder(top);
    for (std::size_t s = 0; s < kSubfoldersPerTopLevel; ++s) {
      // Common names recur in many top-level folders: they share one node.
      std::string name = FolderName(writer.random());
      // Subfolders 0 and 2 get their number appended; 1 and 3 keep the bare name.
      if (s % 2 == 0) name.append(" ").append(std::to_string(s));
      writer.Folder(top / name);
    }
  }
}

}  // namespace marlgate::bench
