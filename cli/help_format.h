// The help text with the options of CLI11's option groups shown among the
// program's own, under the group's name, as a plain section: the groups
// hold which options exclude each other, not how the help looks.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace marlgate::cli {

class SectionedHelp : public CLI::Formatter {
 public:
  // The sections in the order they are shown.
  explicit SectionedHelp(std::vector<std::string> sections) : sections_(std::move(sections)) {}
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  // An option group is shown in its section, not as a group of its own.
  std::string make_expanded(const CLI::App* sub) const override;

 private:
  std::string Sections(const CLI::App* app) const;
  std::vector<std::string> sections_;
};

}  // namespace marlgate::cli
