/*
 * Turns argv into an Options value or an exit status whose message is already printed. The Add
 * functions register the options with CLI11, which writes into a Fields buffer during the parse;
 * ParseCommandLine then checks the rules that tie options to commands and to each other, and
 * copies the values over. CLI11 keeps references to the variables it fills, so these have to
 * outlive the parse. The tables at the top are shared by registration, checks and copying, so
 * their order matters.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "cli/arguments_file.h"
#include "cli/cli_texts.h"
#include "cli/help_format.h"
#include "cli/terminal_ui.h"
#include "core/version.h"

namespace marlgate::cli {
namespace {

// States the exit statuses that Run and UsageError return, so a change to those has to be made
// here too.
constexpr const char* kFooter =
    "Exit status: 0 when everything asked was written, 1 when a read or a write failed or a page "
    "was refused, 2 for a usage error. A read that could not take in some entries of a Favorites "
    "folder lists them on standard error and the run goes on, as the window does: 0 when the "
    "rest was written. Notes typed into pages are also kept in the note store, "
    "$XDG_DATA_HOME/marlgate/notes.sqlite (~/.local/share/marlgate/notes.sqlite), which removing "
    "the package keeps; delete notes.sqlite* there to remove it (see: notes).";

// One option that names a source by its kind: its flag, the value's name in the help, the help
// text, and the kind that its path is read as.
struct ExplicitKind {
  const char* flag;
  const char* what;
  const char* help;
  SourceKind kind;
};
// The row number ties three arrays together: --html is row 2, so its path lands in
// explicitPaths[2] and its CLI::Option is sources[2]. AnyJobOption walks the same rows, so a new
// row is refused for the listing commands without further work.
constexpr ExplicitKind kExplicitKinds[] = {
    {"--netscape", "FILE",
     "Read a Netscape Navigator bookmark file, or the bookmarks any browser exported",
     SourceKind::BookmarksExport},
    {"--favorites", "DIR", "Read a Favorites folder of .url shortcut files", SourceKind::Favorites},
    {"--html", "FILE", "Collect the links of any HTML file", SourceKind::AnyHtmlFile},
    {"--firefox", "FILE", "Read the places.sqlite of a Firefox-family profile",
     SourceKind::FirefoxProfile},
    {"--chromium", "FILE", "Read the Bookmarks file of a Chromium-family profile",
     SourceKind::ChromiumProfile},
};

// The parser fills these; Options is made from them afterwards.
struct Fields {
  // Flags and lists are written here directly, since false or an empty list already means not
  // given.
  Options options;
  // One slot for each row of kExplicitKinds, at the same index.
  std::string explicitPaths[std::size(kExplicitKinds)];
  // An empty string here cannot tell an option left out from one given an empty value, so the
  // parser's count decides which of these are copied.
  std::string sourceName, toPage, toDirectory, top, definition, settingsFile;
};

// The group titles are also the headings handed to SectionedHelp, so both uses have to take the
// same constant.
constexpr const char* kSourceGroup = "Source (none given: the first the window would offer)";
constexpr const char* kTargetGroup =
    "Target (none given: standard output, what the clipboard gets)";
constexpr const char* kChoiceGroup = "What to convert";
// AddTargetOptions uses the positions: 0 is the page, 1 the directory.
constexpr const char* kTargetFlags[] = {"--to-page", "--to-directory"};

// The sources: one at most, which the group requires.
CLI::Option_group* AddSourceOptions(CLI::App& app, Fields& fields,
                                    std::vector<CLI::Option*>& sources) {
  CLI::Option_group* group = app.add_option_group(kSourceGroup);
  // The table's options go in first and in table order, so that sources[i] belongs to
  // kExplicitKinds[i]; --source comes last, past the indexes the copying loop visits.
  for (std::size_t i = 0; i < std::size(kExplicitKinds); ++i)
    sources.push_back(
        group->add_option(kExplicitKinds[i].flag, fields.explicitPaths[i], kExplicitKinds[i].help)
            ->type_name(kExplicitKinds[i].what));
  sources.push_back(group
                        ->add_option("--source", fields.sourceName,
                                     "Read the found source of this name (see: sources), such as "
                                     "firefox, \"chromium:Person 1\", netscape or favorites")
                        ->type_name("NAME"));
  // None is allowed, and ChooseSource then takes the first source found. Two make the parse throw,
  // and ParseCommandLine words that error.
  group->require_option(0, 1);
  return group;
}

// The targets: one at most, which the group requires; the flags that go
// with one of them are shown beside them.
CLI::Option_group* AddTargetOptions(CLI::App& app, Fields& fields) {
  CLI::Option_group* group = app.add_option_group(kTargetGroup);
  group
      ->add_option(kTargetFlags[0], fields.toPage,
                   "Regenerate the link area of this existing HTML page")
      ->type_name("FILE");
  group
      ->add_option(kTargetFlags[1], fields.toDirectory,
                   "Write index.html and one page per top-level folder into this folder")
      ->type_name("DIR");
  group->require_option(0, 1);
  // Added to the app under the group's heading, not to the option group itself, so it does not
  // count towards the limit of one target: --to-page with --create passes.
  app.add_flag("--create", fields.options.createPage,
               "Make the --to-page page when it does not exist, from the convert definition's "
               "page skeleton")
      ->group(kTargetGroup);
  app.add_flag("--make-folder", fields.options.makeFolder,
               "Make the --to-directory folder when it is missing and its parent exists")
      ->group(kTargetGroup);
  return group;
}

void AddJobOptions(CLI::App& app, Fields& fields) {
  app.add_option("--top", fields.top,
                 "Take this folder as the top level: its folders are the top-level folders, its "
                 "links the top-level links (names between /, \\/ for a / in a name, such as "
                 "\"Bookmarks bar/Work\")")
      ->type_name("PATH")
      ->group(kChoiceGroup);

  // A list option would otherwise take several values at once. With expected(1) each --only takes
  // one, and TakeAll gathers the repeats: "--only A --only B" gives A and B.
  app.add_option("--only", fields.options.only,
                 "Convert only this top-level folder (repeatable; \\ is the top-level links)")
      ->type_name("NAME")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group(kChoiceGroup);
  app.add_option("--skip", fields.options.skip,
                 "Leave this top-level folder out (repeatable; \\ is the top-level links)")
      ->type_name("NAME")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group(kChoiceGroup);
  app.add_option("--definition", fields.definition,
                 "Use this convert definition from the settings file (see: definitions)")
      ->type_name("NAME")
      ->group(kChoiceGroup);
  app.add_option("--settings", fields.settingsFile,
                 "Read the convert definitions from this settings file instead of the program "
                 "folder's Marlgate.INI (never written)")
      ->type_name("FILE")
      ->group(kChoiceGroup);
  app.add_flag("-q,--quiet", fields.options.quiet, "Show no progress line");
  app.add_flag("--no-notes-store", fields.options.noNotesStore,
               "Convert without the note store: only the pages keep the notes")
      ->group(kChoiceGroup);
  app.add_flag("--allow-empty", fields.options.allowEmpty,
               "Write the page or directory even when the source holds no bookmarks or the "
               "choice selects none (refused otherwise, so a page of notes is not emptied)")
      ->group(kChoiceGroup);
}

// Writes straight into the request, which has to stay in place until the parse is over.
void AddNotesCommand(CLI::App& notes, NotesRequest& request) {
  notes.add_flag("--json", request.json, "List as JSON");
  notes.add_flag("--orphans", request.orphans,
                 "List only the notes whose address no page written last holds");
  notes.add_option("--forget", request.forget, "Delete the note of this address (repeatable)")
      ->type_name("ADDRESS")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  notes.add_flag("--forget-orphans", request.forgetOrphans,
                 "Delete the notes that --orphans lists");
  // Unlike --forget, one --import takes the values up to the next option: "--import a.html pages
  // --json" records a.html and pages, and lists as JSON no more than the flag asks.
  notes
      .add_option("--import", request.import,
                  "Record the notes of these pages, or of the marked pages in these folders, "
                  "without writing them")
      ->type_name("PAGE|FOLDER")
      ->expected(1, -1);
}

// More than one option of a kind that takes one: the names given.
std::optional<std::string> TwoOfOne(const std::vector<const CLI::Option*>& options) {
  std::string given;
  std::size_t count = 0;
  // Counts options, not values: --html with --source gives "--html and --source", while --source
  // given twice is one option and leaves the message to CLI11.
  for (const CLI::Option* option : options) {
    if (option->count() == 0) continue;
    given += count++ == 0 ? "" : " and ";
    given += option->get_name();
  }
  if (count < 2) return std::nullopt;
  return given;
}

// Options that only a conversion takes.
bool AnyJobOption(const CLI::App& app) {
  for (const ExplicitKind& kind : kExplicitKinds)
    if (app.count(kind.flag) > 0) return true;
  // --settings, --quiet and --no-notes-store are left out of this list, so the listings and notes
  // accept them. Run loads the definitions for each command, from the --settings file when one is
  // named.
  for (const char* flag : {"--source", "--top", "--only", "--skip", "--definition", "--make-folder",
                           "--create", "--allow-empty"})
    if (app.count(flag) > 0) return true;
  for (const char* flag : kTargetFlags)
    if (app.count(flag) > 0) return true;
  return false;
}

// Prints and returns the status in one step, so a caller can put the call straight into the
// ParsedCommandLine it returns.
int UsageError(std::string_view message) {
  PrintError(message);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kMsgTryHelp.size()), kMsgTryHelp.data());
  return kExitUsage;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{std::string(kDescription), std::string(kProgramName)};
  app.set_version_flag("-V,--version", std::string(kProgramName) + " " + VersionNumber());
  app.footer(kFooter);
  app.formatter(std::make_shared<SectionedHelp>(
      std::vector<std::string>{"Options", kSourceGroup, kTargetGroup, kChoiceGroup}));
  // At most one subcommand; with none, the command stays Convert, the default in Options.
  app.require_subcommand(0, 1);
  Fields fields;
  // Lets an option of the main program stand after a subcommand, as in "watch --to-page
  // links.html". Subcommands inherit this setting when they are added, so it has to come before
  // them.
  app.fallthrough();
  CLI::App* sourcesCommand = app.add_subcommand("sources",
                                                "List the sources found, one per "
                                                "line, with the path each reads");
  CLI::App* definitionsCommand =
      app.add_subcommand("definitions", "List the convert definitions, one name per line");
  CLI::App* watchCommand = app.add_subcommand(
      "watch",
      "Regenerate the page or directory whenever the source changes, until stopped (SIGTERM, "
      "Ctrl+C); takes the options of a conversion, with --to-page or --to-directory");
  CLI::App* notesCommand = app.add_subcommand(
      "notes",
      "List the note store (address, note, last page, last seen) as tab-separated text; or "
      "forget or import notes");
  AddNotesCommand(*notesCommand, fields.options.notes);
  // Starts from the default of 2000 ms, so leaving --settle out changes nothing. The type is
  // signed so that a negative number arrives as such and can be refused below.
  long long settleMs = fields.options.settle.count();
  // For tests: how long the source must be quiet before it is read.
  watchCommand->add_option("--settle", settleMs)->type_name("MS")->group("");

  std::vector<CLI::Option*> sources;
  const CLI::Option_group* sourceGroup = AddSourceOptions(app, fields, sources);
  const CLI::Option_group* targetGroup = AddTargetOptions(app, fields);
  AddJobOptions(app, fields);

  // Not read after the parse: ExpandArgumentsFiles works on argv before the parser runs, and
  // registering the option gives it a place in the help.
  std::string argumentsFile;
  app.add_option(std::string(kArgumentsOption), argumentsFile,
                 "Read options from this file, one a line: the option, a blank, its value "
                 "(\"--to-page ~/public_html/links.html\"); lines starting with # are left out")
      ->type_name("FILE");
  std::string argumentsError;
  std::optional<std::vector<std::string>> arguments =
      ExpandArgumentsFiles(argc, argv, argumentsError);
  if (!arguments) return {std::nullopt, UsageError(argumentsError)};
  // CLI11 takes the arguments last first.
  std::reverse(arguments->begin(), arguments->end());

  try {
    app.parse(*arguments);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help and --version too, with exit code 0, so these have to be told apart
    // from real errors first.
    if (error.get_exit_code() == 0) {
      app.exit(error);  // --help, --version
      return {std::nullopt, kExitDone};
    }
    // A group given more than one of its options: CLI11's words do not name
    // them as the usage message does, so that one is made here.
    for (const CLI::Option_group* group : {sourceGroup, targetGroup})
      if (const std::optional<std::string> given = TwoOfOne(group->get_options()))
        return {std::nullopt, UsageError(*given + std::string(kMsgOnlyOneOf))};
    // Other errors, such as an unknown option or a missing value, keep CLI11's own words.
    return {std::nullopt, UsageError(error.what())};
  }

  Options& options = fields.options;
  // No more than one of these four holds, because of the limit on subcommands, so their order does
  // not matter.
  if (sourcesCommand->parsed()) options.command = Command::ListSources;
  if (definitionsCommand->parsed()) options.command = Command::ListDefinitions;
  if (watchCommand->parsed()) options.command = Command::Watch;
  if (notesCommand->parsed()) options.command = Command::Notes;
  const bool takesJob = options.command == Command::Convert || options.command == Command::Watch;
  // Needed because of the fallthrough: "sources --to-page links.html" parses without error and is
  // refused only here.
  if (!takesJob && AnyJobOption(app)) return {std::nullopt, UsageError(kMsgListingTakesNoJob)};
  // Watch has no standard output form, so one of the two targets has to be named.
  if (options.command == Command::Watch &&
      app.count("--to-page") + app.count("--to-directory") == 0)
    return {std::nullopt, UsageError(kMsgWatchNeedsTarget)};
  // 0 is accepted; -1 is refused.
  if (settleMs < 0) return {std::nullopt, UsageError(kMsgBadSettle)};
  options.settle = std::chrono::milliseconds(settleMs);
  // The group lets through one source at most, so no later row overwrites an earlier one.
  for (std::size_t i = 0; i < std::size(kExplicitKinds); ++i)
    if (sources[i]->count() > 0)
      options.source.explicitSource = Source{kExplicitKinds[i].kind, fields.explicitPaths[i]};
  // From here on, count and not the string decides, so an option left out stays nullopt.
  if (app.count("--source") > 0) options.source.name = fields.sourceName;
  if (app.count("--to-page") > 0) options.toPage = fields.toPage;
  if (app.count("--to-directory") > 0) options.toDirectory = fields.toDirectory;
  // Has to follow the copying of toPage and toDirectory, which it and the next check look at:
  // --create with --to-directory leaves toPage unset and is refused.
  if (options.createPage && !options.toPage) return {std::nullopt, UsageError(kMsgCreateNeedsPage)};
  if (options.makeFolder && !options.toDirectory)
    return {std::nullopt, UsageError(kMsgMakeFolderNeedsDirectory)};
  if (app.count("--top") > 0) options.top = fields.top;
  if (app.count("--definition") > 0) options.definition = fields.definition;
  if (app.count("--settings") > 0) options.settingsFile = fields.settingsFile;
  // options refers into the local fields, which nothing reads after this, so it can be moved from.
  return {std::move(options), kExitDone};
}

}  // namespace marlgate::cli
