#include "cli/run.h"

#include <new>
#include <stdexcept>

#include "cli/cli_texts.h"
#include "cli/conversion.h"
#include "cli/definition_choice.h"
#include "cli/notes_command.h"
#include "cli/program_folder.h"
#include "cli/source_choice.h"
#include "cli/terminal_ui.h"
#include "cli/watch.h"
#include "convert/convert_tree.h"
#include "discovery/registry.h"
#include "io/text.h"
#include "notes/note_store.h"
#include "settings/program_files.h"

namespace marlgate::cli {
namespace {

Outcome ListDefinitions(const State& state, TerminalUi& ui) {
  std::string text;
  for (const Definition& definition : state.definitions) text.append(definition.name) += '\n';
  return ui.Print(text);
}

Outcome ListSources(State& state, TerminalUi& ui) {
  std::string text;
  for (const NamedSource& found : FindSources(state, HomeFolder()))
    text.append(found.name).append("\t").append(ShownEscaped(found.source.path)) += '\n';
  return ui.Print(text);
}

// Shows what a step told; false when it did not succeed.
bool Shown(State& state, const Outcome& step) {
  ShowOutcome(state, step);
  return step.Succeeded();
}

// The definition and the source the options name; false after showing why
// there is none.
bool Choose(State& state, const Options& options, Source& source) {
  if (options.definition && !Shown(state, SelectDefinition(state, *options.definition)))
    return false;
  return Shown(state, ChooseSource(state, options.source, HomeFolder(), source));
}

// The run's exit status: that of the outcomes of its steps, each shown as it
// came, the first that did not succeed ending the run.
int RunUnguarded(const Options& options) {
  State state;
  state.programFolder = ProgramFolder();
  state.userSettingsFolder = UserSettingsFolder();
  TerminalUi ui(state, ProgressWanted(options.quiet), !options.quiet);
  if (!options.noNotesStore) state.notesStorePath = DefaultNoteStorePath();
  state.allowEmptyConversion = options.allowEmpty;
  if (!Shown(state, LoadDefinitions(state, options.settingsFile))) return kExitFailed;
  Source source;
  switch (options.command) {
    case Command::ListDefinitions:
      return Shown(state, ListDefinitions(state, ui)) ? kExitDone : kExitFailed;
    case Command::ListSources:
      return Shown(state, ListSources(state, ui)) ? kExitDone : kExitFailed;
    case Command::Convert: {
      if (!Choose(state, options, source)) return kExitFailed;
      const ConversionResult result = ConvertSource(state, ui, options, source);
      if (result.NothingToWrite()) ui.Note(std::string(kMsgUnchanged) + TargetPath(options));
      return result.outcome.Succeeded() ? kExitDone : kExitFailed;
    }
    case Command::Notes:
      return Shown(state, RunNotesCommand(state, ui, options.notes)) ? kExitDone : kExitFailed;
    case Command::Watch:
      // Stopped by a signal: done, whatever single runs met on the way.
      return Watch(state, ui, options) ? kExitDone : kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int Run(const Options& options) {
  try {
    return RunUnguarded(options);
  } catch (const std::bad_alloc&) {
    PrintError(std::string(kMsgOutOfMemory) + std::string(kMsgNoFileChanged));
  } catch (const OutputTooLarge& refusal) {
    PrintError(std::string(refusal.what()) + std::string(kMsgNoFileChanged));
  } catch (const std::exception& error) {
    PrintError(std::string(kMsgUnexpected) + error.what());
  }
  return kExitFailed;
}

}  // namespace marlgate::cli
