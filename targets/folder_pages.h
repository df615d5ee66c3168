// The directory target's folder as it lies: the pages in it that carry the
// link area markers beside those the run writes (a renamed or removed
// folder's page), whose notes the run reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

// At most this many pages are read, each at most this large.
inline constexpr std::size_t kMostOtherPages = 4096;
inline constexpr std::size_t kLargestOtherPage = std::size_t{256} << 20;

struct MarkedPage {
  std::string name, path, bytes;
};

// Whether a file of the folder is one of its pages by name: ".html", ".htm"
// or `extension` (any letter case; an empty `extension` adds none).
bool IsFolderPageName(std::string_view name, std::string_view extension);

// The regular files of the folder whose names end in ".html", ".htm" or
// `extension` (any letter case) and that carry a START marker with an END
// marker behind it, other than the names in `written`, in byte order of
// name.
std::vector<MarkedPage> OtherMarkedPages(const std::string& folder,
                                         const std::vector<std::string>& written,
                                         std::string_view extension);

}  // namespace marlgate
