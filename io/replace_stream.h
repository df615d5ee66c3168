// The crash-safe replace of a file fed piece by piece, so that a large new
// text is never held whole: the pieces go into the new file as they come,
// compared with the bytes the file holds now on the way.
#pragma once

#include <sys/stat.h>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/current_bytes.h"
#include "io/file_reading.h"
#include "io/file_replace.h"
#include "io/write_behind.h"

namespace marlgate {

// Replaces the file by the rules of ReplaceFileBytes (file_replace.h) with
// the bytes written into it. While the new bytes are the file's current
// bytes (`current`, when given) nothing is written at all, so a file that
// would get what it holds is known without a second pass and costs no
// write; at the first byte that differs, the new file is made and the equal
// start copied into it. A file written in place gets its new bytes in an
// unnamed temporary file first, copied over it only once they are whole.
// Until Finish replaces the file, it is untouched: a stream dropped
// unfinished (a failed write, a conversion stopped by its size bound)
// removes what it made.
class ReplaceStream {
 public:
  ReplaceStream(const std::string& path, const FileStamp* unchangedSince,
                std::optional<std::string_view> current = std::nullopt);
  // The same with the current bytes read from the file as they are compared.
  ReplaceStream(const std::string& path, const FileStamp* unchangedSince,
                std::optional<CurrentBytes> current);
  ~ReplaceStream();
  ReplaceStream(const ReplaceStream&) = delete;
  ReplaceStream& operator=(const ReplaceStream&) = delete;

  // Adds bytes to the new text. A failure is kept for Finish; what comes
  // after it is not written. Large texts are written by a thread of their
  // own, which Seal, Finish and the destructor wait for.
  void Write(std::string_view bytes);
  void Write(std::span<const std::string_view> parts);
  // True while the bytes written so far are the current bytes, all of them
  // once the text is complete: the file would get what it holds.
  bool SameAsCurrent() const;
  // Flushes and closes the new file of a replace by rename that is to be
  // finished later, so that a run preparing many files does not hold a
  // descriptor for each: its bytes wait in the named temporary file. Nothing
  // may be written after.
  void Seal();
  // True when the file is to be written in place.
  bool InPlace() const { return inPlace_; }
  // Replaces the file with the bytes written; as ReplaceFileBytes.
  [[nodiscard]] ReplaceResult Finish(LeftoverSweep* sweep, std::string* keptBackup);

 private:
  bool MakeNewFile();
  // Flushes the new file and gives it the old one's mode, owner and group;
  // false when that fails. Where the owner cannot be kept, the file is to
  // be written in place instead, from the new file.
  bool Prepare();
  ReplaceResult RenameOver(bool prepared);
  bool Differs(std::string_view bytes);
  // Writes into the new file, or hands the parts to the writer; false when
  // a write failed.
  bool Put(std::span<const std::string_view> parts);
  // Waits until the writer wrote everything, keeping its failure.
  void Settle();
  void Drop();

  std::optional<std::filesystem::path> target_;
  std::filesystem::path folder_;
  std::string stem_;
  struct stat old_ {};
  bool exists_ = false, folderWritable_ = false, inPlace_ = false;
  const FileStamp* unchangedSince_;
  std::optional<ReplaceResult> refused_;  // known before anything is written
  std::optional<CurrentBytes> current_;
  std::size_t written_ = 0;
  bool same_ = true, failed_ = false, sealed_ = false, prepared_ = false;
  FileDescriptor file_{-1};
  std::optional<WriteBehind> behind_;  // after file_: done before it closes
  std::string tempName_;               // empty: unnamed
};

}  // namespace marlgate
