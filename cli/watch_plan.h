// What a watch looks at: the folders that hold what the source's reader
// reads and the target's pages, and which names in them belong to which.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/source_choice.h"
#include "io/folder_watch.h"

namespace marlgate::cli {

class WatchPlan {
 public:
  // Paths are made absolute (and symbolic links of the source followed), so
  // that they match what the kernel reports. A directory target's pages end
  // in `pageExtension` (the definition's), ".html" or ".htm".
  WatchPlan(const Source&, const Options&, std::string pageExtension);

  struct Folder {
    std::string path;
    bool subfolders = false;
    // Where the symbolic links below it lead to folders the reader reads.
    std::vector<std::string> linksInto;
  };
  const std::vector<Folder>& Folders() const { return folders_; }

  enum class Belongs { Nothing, Source, Target };
  Belongs Classify(const FolderEvent&) const;
  // The event's file, as the run line names it: its name, or for a
  // Favorites folder its path below the folder.
  std::string Describe(const FolderEvent&) const;
  // A target page's path for an event that Classify gave to the target.
  std::string PagePath(const FolderEvent& event) const;
  // Whether the source is there to be read.
  bool SourceIsThere() const;
  const std::string& SourcePath() const { return sourcePath_; }
  // The path made absolute, symbolic links followed as far as they exist.
  static std::string Absolute(const std::string& path);

 private:
  bool IsPageName(std::string_view name) const;

  bool sourceIsFolder_ = false;           // a Favorites folder and the folders below it
  std::string sourcePath_;                // the file, or the Favorites folder
  std::string sourceFolder_;              // the folder that holds the source
  std::vector<std::string> sourceNames_;  // in sourceFolder_
  bool targetIsFolder_ = false;           // a directory target: every page in it
  std::string targetFolder_, targetName_;
  std::string pageExtension_;
  std::vector<Folder> folders_;
};

}  // namespace marlgate::cli
