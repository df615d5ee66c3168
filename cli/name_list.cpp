/*
 * Builds the refusal text for an unknown name, escaping names before quoting them: "no source is
 * called " with the name x and the names a and b gives: no source is called "x"; there are: "a",
 * "b".
 */
#include "cli/name_list.h"

#include "cli/cli_texts.h"
#include "io/text.h"

namespace marlgate::cli {
namespace {

void AppendQuoted(std::string& text, std::string_view name) {
  text += '"';
  text += ShownEscaped(name);
  text += '"';
}

}  // namespace

std::string UnknownNameMessage(std::string_view what, std::string_view name,
                               const std::vector<std::string_view>& names) {
  std::string message(what);
  AppendQuoted(message, name);
  if (names.empty()) {
    message += kMsgNoNames;
    return message;
  }
  message += kMsgNamesThatExist;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += ", ";
    AppendQuoted(message, names[i]);
  }
  return message;
}

}  // namespace marlgate::cli
