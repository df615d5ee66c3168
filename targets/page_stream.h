// The new text of an existing page written while the link area is
// converted: the page's own text before the area, the area piece by piece,
// and the page's text behind it, into the crash-safe replace of the page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "io/file_replace.h"
#include "io/replace_stream.h"
#include "notes/note_store.h"

namespace marlgate {

// The link area with the page's line end, given piece by piece: a page
// saved with LF keeps LF, and the notes between their markers keep every
// byte as typed (their CR LF too). Bytes that may begin a marker or a CR LF
// that goes on in the next piece wait for it.
class AreaLineEnds {
 public:
  // Appends what `piece` gives to `out`; `last`: the area ends with it.
  void Feed(std::string_view piece, bool last, std::string& out);

 private:
  bool inNote_ = false;
  std::string carry_;
};

class PageStream final : public OutputSink {
 public:
  // `before`: the page's text up to the area, its START marker and the line
  // end behind it; `after`: the END marker with the rest of the page. The
  // page's bytes as read (`page`, with its stamp `stamp`) are compared with
  // the new ones as they are written.
  PageStream(const std::string& path, std::string_view page, const FileStamp& stamp,
             std::span<const std::string_view> before, std::span<const std::string_view> after,
             bool lineFeed);
  // The same with the page's bytes read from its file as they are compared.
  PageStream(const std::string& path, CurrentBytes page, const FileStamp& stamp,
             std::span<const std::string_view> before, std::span<const std::string_view> after,
             bool lineFeed);
  // The area (or the rest of it) written without emptying the buffer.
  void WriteArea(std::string_view area);
  // Writes the rest of the page; nothing may be added after.
  void End();
  // After End, for a page to be replaced later: see ReplaceStream::Seal.
  void Seal() { stream_.Seal(); }
  // True when the page is to be written in place (its new bytes then wait
  // in an open unnamed file).
  bool InPlace() const { return stream_.InPlace(); }
  // True when the page would get the bytes it holds and is still the
  // version read.
  bool Unchanged(const std::string& path) const;
  [[nodiscard]] ReplaceResult Finish(LeftoverSweep* sweep, std::string* keptBackup) {
    return stream_.Finish(sweep, keptBackup);
  }
  // The digest of the area as the page holds it, with the page's line end
  // (LinkAreaDigest of it): the next run compares the area it reads with it.
  std::uint64_t AreaDigest() const { return digest_.Digest(); }

 protected:
  void Take(std::string_view piece) override { WriteArea(piece); }

 private:
  FileStamp stamp_;
  ReplaceStream stream_;
  std::vector<std::string_view> after_;
  bool lineFeed_;
  AreaLineEnds lineEnds_;
  std::string scratch_;
  LinkAreaDigester digest_;
};

// While it lives, the conversion's pieces go to `sink` (none: kept whole in
// the output buffer).
class StreamedOutput {
 public:
  StreamedOutput(State& state, OutputSink* sink) : state_(state) { state.outputSink = sink; }
  ~StreamedOutput() { state_.outputSink = nullptr; }
  StreamedOutput(const StreamedOutput&) = delete;
  StreamedOutput& operator=(const StreamedOutput&) = delete;

 private:
  State& state_;
};

}  // namespace marlgate
