// Comments typed into generated pages, as a user editing the page would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marlgate::test {

// Types `comment` over the comment (between the FROM and END markers)
// behind the first `link` in the page text: its address, or any text that
// leads to the link, such as `HREF="http://x/"`. Throws when the page holds
// no such link or no comment behind it.
void TypeComment(std::string& page, std::string_view link, std::string_view comment);
// The same in a page file.
void TypeCommentInFile(const std::string& path, std::string_view link, std::string_view comment);
// Types comments[i] into the i-th comment of the page file, in page order,
// whatever the links' addresses.
void TypeCommentsInOrder(const std::string& path, const std::vector<std::string>& comments);

}  // namespace marlgate::test
