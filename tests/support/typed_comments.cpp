/*
 * Replaces the text between the comment markers of a page and leaves the markers themselves. The
 * file versions read the whole page, change it in memory and write it back at the end, so an
 * exception before that leaves the file as it was.
 */
#include "support/typed_comments.h"

#include <stdexcept>

#include "core/constants.h"
#include "support/raw_files.h"

namespace marlgate::test {

void TypeComment(std::string& page, std::string_view link, std::string_view comment) {
  const std::size_t at = page.find(link);
  if (at == std::string::npos) throw std::runtime_error("no link " + std::string(link));
  // Searched from the link onwards, so comments in front of it are passed over.
  const std::size_t marker = page.find(kCommentFrom, at);
  if (marker == std::string::npos) throw std::runtime_error("no comment at " + std::string(link));
  const std::size_t from = marker + kCommentFrom.size();
  const std::size_t end = page.find(kCommentEnd, from);
  if (end == std::string::npos) throw std::runtime_error("no comment end at " + std::string(link));
  page.replace(from, end - from, comment);
}

void TypeCommentInFile(const std::string& path, std::string_view link, std::string_view comment) {
  std::string page = ReadBytes(path);
  TypeComment(page, link, comment);
  WriteBytes(path, page);
}

void TypeCommentsInOrder(const std::string& path, const std::vector<std::string>& comments) {
  std::string page = ReadBytes(path);
  std::size_t at = 0;
  for (const std::string& comment : comments) {
    const std::size_t from = page.find(kCommentFrom, at);
    // More comments than slots is an error; with fewer, the remaining slots keep their text.
    if (from == std::string::npos) throw std::runtime_error("too few comment slots");
    const std::size_t begin = from + kCommentFrom.size();
    const std::size_t end = page.find(kCommentEnd, begin);
    page.replace(begin, end - begin, comment);
    // Goes on behind the new text and its END marker, so markers inside a typed comment are not
    // taken for slots. A 5-byte comment at 100 with a 10-byte marker gives 115.
    at = begin + comment.size() + kCommentEnd.size();
  }
  WriteBytes(path, page);
}

}  // namespace marlgate::test
