#include "note_store_input.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "baseline.h"
#include "notes/note_store.h"

namespace marlgate::bench {

std::string StoredAddress(std::size_t i) { return "http://stored.example/" + std::to_string(i); }

std::string StoredNoteText(std::size_t i) { return "stored note " + std::to_string(i); }

// Only store_rounds' copies of it are written: a data folder kept from
// earlier runs, whose store the benchmarks wrote into, is not taken.
std::string MillionNoteStore() {
  static const std::string path = [] {
    const std::string store = DataPath("million-notes/notes.sqlite");
    if (std::filesystem::exists(store)) return store;
    std::string problem;
    auto notes = NoteStore::Open(store, problem);
    if (!notes) throw std::runtime_error(problem);
    std::vector<std::string> addresses(kStoredNotes), texts(kStoredNotes);
    std::vector<PageNote> rows(kStoredNotes);
    for (std::size_t i = 0; i < kStoredNotes; ++i) {
      addresses[i] = StoredAddress(i);
      texts[i] = StoredNoteText(i);
      rows[i] = {addresses[i], texts[i]};
    }
    if (!notes->RecordReadPage("/elsewhere/page.html", rows))
      throw std::runtime_error(notes->Problem());
    return store;
  }();
  return path;
}

}  // namespace marlgate::bench
