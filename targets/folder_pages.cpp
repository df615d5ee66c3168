/*
 * Finds the folder's other marked pages in two passes, so that few files are opened. The first
 * keeps names by file type, name and size; the second reads those files and looks for the markers.
 * Sorting comes before the cut to kMostOtherPages, because a directory is listed in no fixed order
 * and the same names should be kept each run.
 */
#include "targets/folder_pages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/constants.h"
#include "io/files.h"
#include "io/text.h"

namespace marlgate {
namespace {

bool CarriesMarkers(std::string_view bytes) {
  // An END marker counts only behind the first START.
  const std::size_t start = FindNoCase(bytes, kLinkAreaStart);
  return start != npos && FindNoCase(bytes, kLinkAreaEnd, start + kLinkAreaStart.size()) != npos;
}

}  // namespace

bool IsFolderPageName(std::string_view name, std::string_view extension) {
  // Every name ends in an empty string, hence the test for an empty extension.
  return EndsWithNoCase(name, kPageExtension) || EndsWithNoCase(name, ".htm") ||
         (!extension.empty() && EndsWithNoCase(name, extension));
}

std::vector<MarkedPage> OtherMarkedPages(const std::string& folder,
                                         const std::vector<std::string>& written,
                                         std::string_view extension) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the listing without a throw, and the names found so far are still used.
  for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    std::error_code typeError;
    if (!entry->is_regular_file(typeError)) continue;
    std::string name = entry->path().filename().string();
    if (!IsFolderPageName(name, extension)) continue;
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    if (entry->file_size(typeError) > kLargestOtherPage || typeError) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  if (names.size() > kMostOtherPages) names.resize(kMostOtherPages);
  std::vector<MarkedPage> pages;
  for (std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    auto read = ReadStampedFile(path);
    // The size is checked again because the file may have grown since it was listed.
    if (!read || read->bytes.size() > kLargestOtherPage || !CarriesMarkers(read->bytes)) continue;
    pages.push_back({std::move(name), path, std::move(read->bytes)});
  }
  return pages;
}

}  // namespace marlgate
