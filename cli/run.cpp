#include "cli/run.h"

#include <new>
#include <stdexcept>

#include "cli/cli_texts.h"
#include "cli/conversion.h"
#include "cli/definition_choice.h"
#include "cli/program_folder.h"
#include "cli/source_choice.h"
#include "cli/terminal_ui.h"
#include "cli/watch.h"
#include "convert/convert_tree.h"
#include "discovery/registry.h"
#include "io/text.h"
#include "settings/program_files.h"

namespace marlgate::cli {
namespace {

void ListDefinitions(const State& state, TerminalUi& ui) {
  std::string text;
  for (const Definition& definition : state.definitions) text.append(definition.name) += '\n';
  ui.Print(text);
}

void ListSources(State& state, TerminalUi& ui) {
  std::string text;
  for (const NamedSource& found : FindSources(state, HomeFolder()))
    text.append(found.name).append("\t").append(ShownEscaped(found.source.path)) += '\n';
  ui.Print(text);
}

void Convert(State& state, TerminalUi& ui, const Options& options) {
  if (options.definition && !SelectDefinition(state, *options.definition)) return;
  const std::optional<Source> source = ChooseSource(state, options.source, HomeFolder());
  if (!source) return;
  if (ConvertSource(state, ui, options, *source).NothingToWrite())
    ui.Note(std::string(kMsgUnchanged) + TargetPath(options));
}

int RunUnguarded(const Options& options) {
  State state;
  state.programFolder = ProgramFolder();
  state.userSettingsFolder = UserSettingsFolder();
  TerminalUi ui(state, ProgressWanted(options.quiet), !options.quiet);
  if (LoadDefinitions(state, options.settingsFile)) {
    switch (options.command) {
      case Command::ListDefinitions:
        ListDefinitions(state, ui);
        break;
      case Command::ListSources:
        ListSources(state, ui);
        break;
      case Command::Convert:
        Convert(state, ui, options);
        break;
      case Command::Watch:
        // Stopped by a signal: done, whatever single runs met on the way.
        return Watch(state, ui, options) ? kExitDone : kExitFailed;
    }
  }
  return ui.Errors() > 0 ? kExitFailed : kExitDone;
}

}  // namespace

int Run(const Options& options) {
  try {
    return RunUnguarded(options);
  } catch (const std::bad_alloc&) {
    PrintError(kMsgOutOfMemory);
  } catch (const OutputTooLarge& refusal) {
    PrintError(std::string(refusal.what()) + std::string(kMsgNoFileChanged));
  } catch (const std::exception& error) {
    PrintError(std::string(kMsgUnexpected) + error.what());
  }
  return kExitFailed;
}

}  // namespace marlgate::cli
