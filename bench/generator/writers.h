// One writer per kind of generated input. Each is deterministic: the same
// arguments give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marlgate::bench {

// A Navigator-layout bookmark file of `links` link lines (a few percent of
// them repeat an earlier address) in nested, often same-named folders.
void WriteNavigatorFile(const std::string& path, std::size_t links, std::string_view lineEnd,
                        std::uint64_t seed);
// A Chromium profile's Bookmarks file (JSON) of `links` links in nested,
// often same-named folders under the bookmark bar, "Other bookmarks" and
// "Mobile bookmarks".
void WriteChromiumBookmarks(const std::string& path, std::size_t links, std::uint64_t seed);
// A Navigator-layout file of one link with an address of `addressBytes`
// bytes, then `repeats` link lines without a closing quote, each of which
// stands for that address again.
void WriteReusedAddressFile(const std::string& path, std::size_t addressBytes, std::size_t repeats);
// A Navigator-layout file whose root holds `topLevelFolders` folders of
// `linksPerFolder` links each (one nested folder inside), plus a few
// top-level links.
void WriteDirectoryNavigatorFile(const std::string& path, std::size_t topLevelFolders,
                                 std::size_t linksPerFolder, std::uint64_t seed);
// A Favorites tree of `shortcuts` ".URL" files spread evenly over `folders`
// folders (a fifth of them top-level, each holding four subfolders).
void WriteFavoritesTree(const std::string& folder, std::size_t shortcuts, std::size_t folders,
                        std::uint64_t seed);
// An HTML page of about `bytes` bytes: running text with anchors of every
// kind the harvester meets.
void WriteHarvestPage(const std::string& path, std::size_t bytes, std::uint64_t seed);
// A page in the layout of the built-in default definition with `links`
// links in folders and comments edited by hand, inside the link area markers.
void WriteCommentsPage(const std::string& path, std::size_t links, std::uint64_t seed);

// Files of about `bytes` bytes whose addresses were crafted to share one
// value of the unseeded hash the tables once used (`crafted`), or ordinary
// addresses of the same length and shape in the same layout (not crafted):
// a Navigator file, a page to harvest, a page with comments.
void WriteFloodNavigatorFile(const std::string& path, std::size_t bytes, bool crafted,
                             std::uint64_t seed);
void WriteFloodHarvestPage(const std::string& path, std::size_t bytes, bool crafted,
                           std::uint64_t seed);
void WriteFloodCommentsPage(const std::string& path, std::size_t bytes, bool crafted,
                            std::uint64_t seed);
// A places.sqlite with the schema of `schemaFrom` (a database the browser
// made) and `links` bookmarks in nested folders and separators.
void WritePlacesDatabase(const std::string& path, const std::string& schemaFrom, std::size_t links,
                         std::uint64_t seed);

}  // namespace marlgate::bench
