#include "io/replace_stream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <system_error>

#include "io/file_backup.h"
#include "io/file_writing.h"
#include "io/paths.h"
#include "io/text.h"

namespace marlgate {

namespace fs = std::filesystem;

namespace {

// An unnamed file in `folder`: it never outlives the process, so a kill
// leaves nothing behind. Where the file system has no unnamed files, a
// temporary name removed at once.
FileDescriptor UnnamedFileIn(const fs::path& folder) {
  FileDescriptor made(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (made.get() >= 0) return made;
  std::string name = (folder / std::string(kRandomTemplate)).string();
  made = FileDescriptor(::mkstemp(name.data()));
  if (made.get() >= 0) ::unlink(name.c_str());
  return made;
}

// Where the new bytes of a file written in place wait: beside it when its
// folder may be written, else in the user's cache folder, else the
// temporary folder.
FileDescriptor WaitingFile(const fs::path& folder, bool folderWritable) {
  if (folderWritable) {
    if (FileDescriptor made = UnnamedFileIn(folder); made.get() >= 0) return made;
  }
  if (const std::string cache = ProgramUserFolder(UserFolder::Cache); !cache.empty()) {
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (FileDescriptor made = UnnamedFileIn(cache); made.get() >= 0) return made;
  }
  const char* tmp = AbsolutePathIn("TMPDIR");
  return UnnamedFileIn(tmp ? tmp : "/tmp");
}

}  // namespace

ReplaceStream::ReplaceStream(const std::string& path, const FileStamp* unchangedSince,
                             std::optional<std::string_view> current)
    : ReplaceStream(path, unchangedSince,
                    current ? std::optional<CurrentBytes>(std::in_place, *current) : std::nullopt) {
}

ReplaceStream::ReplaceStream(const std::string& path, const FileStamp* unchangedSince,
                             std::optional<CurrentBytes> current)
    : unchangedSince_(unchangedSince), current_(std::move(current)), same_(current_.has_value()) {
  if (path.empty()) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  target_ = WriteTarget(path);
  if (!target_) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  exists_ = ::stat(target_->c_str(), &old_) == 0;
  if (exists_ && (!S_ISREG(old_.st_mode) || !Writable(*target_, old_))) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  if (!exists_ && errno != ENOENT) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  if (unchangedSince && (exists_ ? StampOf(old_) : FileStamp{}) != *unchangedSince) {
    refused_ = ReplaceResult::Changed;
    return;
  }
  folder_ = FolderOf(*target_);
  struct stat folderStat {};
  if (::stat(folder_.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  folderWritable_ = Writable(folder_, folderStat);
  if (!exists_ && !folderWritable_) {
    refused_ = ReplaceResult::Failed;
    return;
  }
  stem_ = TemporaryStem(*target_);
  // A rename gives the name a new file: other names of the old one would
  // keep the old text, and a read-only folder does not allow it at all.
  inPlace_ = exists_ && (old_.st_nlink > 1 || !folderWritable_);
}

ReplaceStream::~ReplaceStream() { Drop(); }

void ReplaceStream::Drop() {
  behind_.reset();
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
  file_ = FileDescriptor(-1);
}

bool ReplaceStream::Differs(std::string_view bytes) {
  return !current_ || !current_->Equal(written_, bytes);
}

bool ReplaceStream::MakeNewFile() {
  if (inPlace_) {
    file_ = WaitingFile(folder_, folderWritable_);
  } else {
    tempName_ = TemporaryName(folder_, stem_);
    file_ = FileDescriptor(::mkstemp(tempName_.data()));
    if (file_.get() < 0) tempName_.clear();
  }
  if (file_.get() < 0) return false;
  // What was the same so far is not written twice over: it is the start of
  // the current bytes.
  return !current_ || written_ == 0 || current_->WriteStart(file_.get(), written_);
}

bool ReplaceStream::Put(std::span<const std::string_view> parts) {
  // A text that comes in pieces as large as the writer's buffers is
  // written while the next piece is made; where no thread can be started,
  // it is written here.
  if (!behind_ && TotalSize(parts) >= WriteBehind::kPiece) {
    try {
      // The new bytes of a page written in place are copied over it from
      // the file, which is never flushed itself.
      behind_.emplace(file_.get(), !inPlace_);
    } catch (const std::system_error&) {
    }
  }
  if (!behind_) return WriteAll(file_.get(), parts) && !FaultAt("piece");
  for (std::string_view part : parts) behind_->Add(part);
  return true;
}

void ReplaceStream::Settle() {
  if (!behind_) return;
  if (!behind_->Finish()) failed_ = true;
  behind_.reset();
}

void ReplaceStream::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (same_ && !Differs(bytes)) {
    written_ += bytes.size();
    return;
  }
  same_ = false;
  if (!refused_ && !failed_) {
    const bool ready = file_.get() >= 0 || MakeNewFile();
    failed_ = !ready || !Put(std::span<const std::string_view>(&bytes, 1));
  }
  written_ += bytes.size();
}

void ReplaceStream::Write(std::span<const std::string_view> parts) {
  // One call for all the parts where nothing is compared.
  if (!same_ && !refused_ && !failed_ && (file_.get() >= 0 || MakeNewFile())) {
    failed_ = !Put(parts);
    written_ += TotalSize(parts);
    return;
  }
  for (std::string_view part : parts) Write(part);
}

bool ReplaceStream::SameAsCurrent() const {
  return same_ && current_ && written_ == current_->Size();
}

bool ReplaceStream::Prepare() {
  struct stat made {};
  const mode_t mode = exists_ ? old_.st_mode & 07777 : DefaultFileMode();
  const bool written = !FaultAt("write") && ::fsync(file_.get()) == 0 &&
                       ::fchmod(file_.get(), mode) == 0 && ::fstat(file_.get(), &made) == 0;
  // Keep the page's owner and group: a user may give the group of a page
  // to a group of theirs, root may give anything. Where that is not
  // allowed, the page is written in place instead, from this file.
  if (written && exists_ && (made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) &&
      ::fchown(file_.get(), old_.st_uid, old_.st_gid) != 0) {
    ::unlink(tempName_.c_str());
    tempName_.clear();
    inPlace_ = true;
    return true;
  }
  const bool closed = file_.Close();
  return written && closed;
}

void ReplaceStream::Seal() {
  Settle();
  if (refused_ || failed_ || inPlace_ || sealed_ || file_.get() < 0) return;
  sealed_ = true;
  prepared_ = Prepare();
}

ReplaceResult ReplaceStream::RenameOver(bool prepared) {
  if (!prepared) return ReplaceResult::Failed;
  if (!Unchanged(unchangedSince_, *target_)) return ReplaceResult::Changed;
  if (FaultAt("rename") || ::rename(tempName_.c_str(), target_->c_str()) != 0)
    return ReplaceResult::Failed;
  tempName_.clear();
  SyncFolder(folder_);
  return ReplaceResult::Replaced;
}

ReplaceResult ReplaceStream::Finish(LeftoverSweep* sweep, std::string* keptBackup) {
  if (keptBackup) keptBackup->clear();
  if (refused_) return *refused_;
  // The file may have been saved while the new text was made.
  if (unchangedSince_ && CurrentStamp(*target_) != *unchangedSince_) {
    Drop();
    return ReplaceResult::Changed;
  }
  Settle();
  // A text that is the start of the current one, or empty, made no file yet.
  if (failed_ || (!sealed_ && file_.get() < 0 && !MakeNewFile())) {
    Drop();
    return ReplaceResult::Failed;
  }
  const bool prepared = sealed_ ? prepared_ : inPlace_ || Prepare();
  ReplaceResult result = ReplaceResult::Failed;
  if (!inPlace_) result = RenameOver(prepared);
  if (inPlace_)
    result =
        WriteInPlace(*target_, folder_, folderWritable_, file_.get(), unchangedSince_, keptBackup);
  Drop();
  // A backup a killed write left is no longer needed once the file is whole.
  if (result == ReplaceResult::Replaced) {
    if (const auto found = FoundBackup(*target_, folder_)) RemoveBackup(*found);
  }
  if (result == ReplaceResult::Replaced && folderWritable_) {
    if (sweep) {
      sweep->Add(folder_.string(), stem_);
    } else {
      LeftoverSweep own;
      own.Add(folder_.string(), stem_);
      own.Run();
    }
  }
  return result;
}

}  // namespace marlgate
