/*
 * Carries out the note store commands: forgetting notes, importing them from pages and listing
 * them. RunNotesCommand opens the store, applies the requested changes in a fixed order and
 * gathers their outcomes; when no change is asked for, it prints what Listed formats as JSON or
 * tab-separated lines. Import reduces a file or a folder to the bytes of its pages, and
 * RecordPageNotes takes the notes out of those bytes and hands them to the store.
 */
#include "cli/notes_command.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_texts.h"
#include "convert/comments.h"
#include "core/note_key.h"
#include "io/files.h"
#include "notes/note_store.h"
#include "targets/folder_pages.h"
#include "targets/target_notes.h"

namespace marlgate::cli {
namespace {

// The result is in local time and names no zone. A four-digit year makes 19 characters, which fit
// the buffer with the closing null.
std::string Date(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A value on one line of the tab-separated list.
std::string TabSeparated(std::string_view value) {
  // The backslash is escaped too, so a tab (written \t) and a backslash followed by the letter t
  // (written \\t) stay distinct. No value can add a column or a row.
  std::string out;
  for (const char c : value) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

std::string JsonString(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : value) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below; as unsigned it is 195 and is copied as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out += '"';
}

std::string Listed(const std::vector<StoredNote>& rows, bool json) {
  std::string text;
  if (json) {
    text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const StoredNote& row = rows[i];
      text += i == 0 ? "\n" : ",\n";
      text.append("  {\"address\": ").append(JsonString(row.address));
      text.append(", \"note\": ").append(JsonString(row.note));
      text.append(", \"page\": ").append(JsonString(row.page));
      text.append(", \"firstSeen\": ").append(JsonString(Date(row.firstSeen)));
      text.append(", \"lastSeen\": ").append(JsonString(Date(row.lastSeen)));
      text.append(", \"held\": ").append(row.held ? "true" : "false").append("}");
    }
    // No rows give "[]" on one line; otherwise the closing bracket gets a line of its own.
    return text += rows.empty() ? "]\n" : "\n]\n";
  }
  // This form has four columns and no heading; firstSeen and held appear only in the JSON.
  for (const StoredNote& row : rows)
    text.append(TabSeparated(row.address))
        .append("\t")
        .append(TabSeparated(row.note))
        .append("\t")
        .append(TabSeparated(row.page))
        .append("\t")
        .append(Date(row.lastSeen))
        .append("\n");
  return text;
}

Outcome Import(NoteStore& store, const std::string& path) {
  std::error_code ec;
  // With the error code the check does not throw: a missing path counts as no folder and goes on
  // to the file read, which reports it.
  if (std::filesystem::is_directory(path, ec)) {
    Outcome imported;
    for (const MarkedPage& page : OtherMarkedPages(path, {}, {}))
      imported.Add(RecordPageNotes(store, page.path, page.bytes));
    return imported;
  }
  const auto page = ReadStampedFile(path);
  if (!page) return CanNotOpen(path);
  return RecordPageNotes(store, path, page->bytes);
}

}  // namespace

Outcome RecordPageNotes(NoteStore& store, const std::string& path, std::string_view bytes) {
  std::vector<PageNote> notes;
  ForEachPageNote(bytes, [&notes](std::string_view url, std::string_view note) {
    if (IsRealNote(note)) notes.push_back({url, note});
  });
  // Called even when the page holds no real note, so the store is told of that page with an empty
  // list.
  if (!store.RecordReadPage(PageIdentity(path), notes, true))
    return Outcome::Failed(store.Problem(), path);
  return Outcome::Done();
}

Outcome RunNotesCommand(State& state, TerminalUi& ui, const NotesRequest& request) {
  if (state.notesStorePath.empty()) return Outcome::Refused(std::string(kMsgNoNotesStore));
  std::string problem;
  const std::unique_ptr<NoteStore> store = NoteStore::Open(state.notesStorePath, problem);
  if (!store) return Outcome::Failed(problem, state.notesStorePath);
  Outcome outcome;
  // The store's own words when a change could not be made; "no note is
  // stored" only for an address it does not hold.
  const auto failed = [&] { return Outcome::Failed(store->Problem(), state.notesStorePath); };
  // An address that cannot be forgotten adds to the outcome, and the remaining changes are still
  // tried.
  for (const std::string& address : request.forget)
    if (!store->Forget(address))
      outcome.Add(store->Problem().empty()
                      ? Outcome::Refused(std::string(kMsgNoNoteStored) + address)
                      : failed());
  if (request.forgetOrphans) {
    store->ForgetOrphans();
    if (!store->Problem().empty()) outcome.Add(failed());
  }
  // Imports come last, so an address forgotten above is handed to the store again when an imported
  // page has a note for it.
  for (const std::string& path : request.import) outcome.Add(Import(*store, path));
  // A run that asked for any change prints no list, so orphans and json have no effect on it.
  if (!request.forget.empty() || request.forgetOrphans || !request.import.empty()) return outcome;
  return ui.Print(Listed(store->List(request.orphans), request.json));
}

}  // namespace marlgate::cli
