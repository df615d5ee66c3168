/*
 * Lays out the program's help with its option groups folded into named sections. make_help builds
 * the top-level text and calls Sections, which gets the options of each section from
 * SectionOptions, while make_expanded keeps the groups from being printed again. A program option
 * whose group name is not in sections_ is left out unless it is positional, so a new section must
 * be added to that list.
 */
#include "cli/help_format.h"

#include <sstream>

namespace marlgate::cli {

namespace {

// CLI11 holds an option group as a subcommand without a name.
bool IsOptionGroup(const CLI::App* sub) { return sub->get_name().empty(); }

// The options of a section: the group's own first, then the program's
// options of that section name.
std::vector<const CLI::Option*> SectionOptions(const CLI::App* app, const std::string& section) {
  std::vector<const CLI::Option*> options;
  // The empty filter makes CLI11 return all subcommands; the call without an argument gives only
  // those parsed.
  for (const CLI::App* sub : app->get_subcommands({}))
    if (IsOptionGroup(sub) && sub->get_group() == section)
      for (const CLI::Option* option : sub->get_options())
        if (option->nonpositional() && option != sub->get_help_ptr()) options.push_back(option);
  for (const CLI::Option* option : app->get_options())
    if (option->get_group() == section && option->nonpositional()) options.push_back(option);
  return options;
}

}  // namespace

std::string SectionedHelp::Sections(const CLI::App* app) const {
  std::stringstream out;
  std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> shown;
  for (const std::string& section : sections_)
    if (auto options = SectionOptions(app, section); !options.empty())
      shown.emplace_back(section, std::move(options));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    out << make_group(shown[i].first, false, shown[i].second);
    // Empty sections were dropped above, so a separator stands only between sections that are
    // shown.
    if (i + 1 < shown.size()) out << "\n";
  }
  return out.str();
}

std::string SectionedHelp::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
  if (mode == CLI::AppFormatMode::Sub || app->get_parent() != nullptr)
    return Formatter::make_help(app, std::move(name), mode);
  std::stringstream out;
  out << make_description(app) << make_usage(app, name) << make_positionals(app) << Sections(app)
      << make_subcommands(app, mode) << '\n'
      << make_footer(app);
  return out.str();
}

std::string SectionedHelp::make_expanded(const CLI::App* sub) const {
  // CLI11 prints nameless subcommands through this method, so any text here would show the group's
  // options twice.
  if (IsOptionGroup(sub)) return {};
  return Formatter::make_expanded(sub);
}

}  // namespace marlgate::cli
