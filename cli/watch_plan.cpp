#include "cli/watch_plan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/constants.h"
#include "io/file_backup.h"
#include "io/sqlite_files.h"
#include "io/text.h"
#include "sources/favorites.h"
#include "targets/folder_pages.h"

namespace marlgate::cli {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string WatchPlan::Absolute(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) full = fs::absolute(path, ec).lexically_normal();
  std::string text = full.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

namespace {

bool Below(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

WatchPlan::WatchPlan(const Source& source, const Options& options, std::string pageExtension)
    : pageExtension_(std::move(pageExtension)) {
  sourcePath_ = Absolute(source.path);
  const fs::path path(sourcePath_);
  sourceFolder_ = path.parent_path().string();
  sourceNames_ = {path.filename().string()};
  if (source.kind == SourceKind::FirefoxProfile)
    sourceNames_.push_back(sourceNames_.front() + std::string(kSqliteLogSuffix));
  sourceIsFolder_ = source.kind == SourceKind::Favorites;
  // The folder that holds the source shows the source itself (or a
  // Favorites folder) being replaced, removed or brought back.
  folders_.push_back({sourceFolder_, false, {}});
  if (sourceIsFolder_) {
    // Folder links are followed where the Favorites reader follows them.
    folders_.push_back({sourcePath_, true, FavoritesLinkRoots(sourcePath_)});
  }

  if (options.toDirectory) {
    targetIsFolder_ = true;
    targetFolder_ = Absolute(*options.toDirectory);
  } else if (options.toPage) {
    const fs::path page(Absolute(*options.toPage));
    targetFolder_ = page.parent_path().string();
    targetName_ = page.filename().string();
  }
  if (!targetFolder_.empty() &&
      std::none_of(folders_.begin(), folders_.end(),
                   [&](const Folder& f) { return f.path == targetFolder_; }))
    folders_.push_back({targetFolder_, false, {}});
}

WatchPlan::Belongs WatchPlan::Classify(const FolderEvent& event) const {
  if (event.folder == sourceFolder_ &&
      std::find(sourceNames_.begin(), sourceNames_.end(), event.name) != sourceNames_.end())
    return Belongs::Source;
  // A folder that went away may have held the source.
  if (event.name.empty() && Below(sourcePath_, event.folder)) return Belongs::Source;
  // Before the Favorites: a target folder may be inside them, and its pages
  // are no shortcuts.
  if (event.folder == targetFolder_ && !event.isFolder &&
      (targetIsFolder_ ? IsPageName(event.name) : event.name == targetName_))
    return Belongs::Target;
  // What the target's writes put beside its pages is no change of the
  // Favorites either.
  if (event.folder == targetFolder_ && IsWritersName(event.name)) return Belongs::Nothing;
  if (sourceIsFolder_ && Below(event.folder, sourcePath_)) return Belongs::Source;
  return Belongs::Nothing;
}

// The names of the pages a directory target writes and reads the notes of.
bool WatchPlan::IsPageName(std::string_view name) const {
  return IsFolderPageName(name, pageExtension_);
}

std::string WatchPlan::Describe(const FolderEvent& event) const {
  if (sourceIsFolder_ && Below(event.folder, sourcePath_)) {
    const std::string below =
        event.folder.substr(std::min(event.folder.size(), sourcePath_.size()));
    std::string name = fs::path(sourcePath_).filename().string() + below;
    if (!event.name.empty()) name += "/" + event.name;
    return name;
  }
  return event.name.empty() ? fs::path(event.folder).filename().string() : event.name;
}

std::string WatchPlan::PagePath(const FolderEvent& event) const {
  return (fs::path(event.folder) / event.name).string();
}

bool WatchPlan::SourceIsThere() const {
  std::error_code ec;
  return sourceIsFolder_ ? fs::is_directory(sourcePath_, ec) : fs::is_regular_file(sourcePath_, ec);
}

}  // namespace marlgate::cli
