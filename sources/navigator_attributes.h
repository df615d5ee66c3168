// The attributes of the tags of a bookmarks export: a link's or a folder's
// dates and a link's tags.
#pragma once

#include <string>
#include <string_view>

#include "core/bookmark_tree.h"

namespace marlgate {

// The attributes of a tag, from behind its name or its first value up to
// its ">" (the first one from there): the dates and, for a link, the tags.
// Values are quoted; a value is passed over whole, however long (icons come
// as data addresses). One walk over the bytes finds both the attributes and
// the tag's end.
class TagAttributes {
 public:
  // The line's bytes from `floor` to `end` may be read.
  TagAttributes(const char* floor, const char* at, const char* end, std::string& tags);
  NodeDates dates;
  const char* close = nullptr;  // the tag's ">"; null when the line has none

 private:
  void Take(std::string_view name, std::string_view value, std::string& tags);
};

}  // namespace marlgate
