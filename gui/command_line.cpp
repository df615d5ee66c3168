#include "gui/command_line.h"

#include <string>
#include <string_view>

#include "core/version.h"

namespace marlgate {

namespace {

constexpr std::string_view kProgramName = "marlgate";
constexpr const char* kUsage =
    "Usage: marlgate [--help] [--version] [Qt options]\n"
    "Turns a web browser's bookmarks into HTML pages that keep the comments\n"
    "typed into them. Without options it opens its window; marlgate-cli does\n"
    "the same from the command line.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, -display, ...) go to Qt.\n";
constexpr int kExitNoDisplay = 1;

bool Set(const char* value) { return value && *value; }

// Where Qt would show the window: the -platform option, else
// QT_QPA_PLATFORM, else the desktop's default.
std::string_view Platform(int argc, const char* const* argv,
                          const char* (*environment)(const char*)) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform") return argv[i + 1];
  const char* chosen = environment("QT_QPA_PLATFORM");
  return Set(chosen) ? chosen : "";
}

// The X and Wayland platforms (and the default, one of them) need their
// server; other platforms (offscreen, vnc, a framebuffer) bring their own.
bool HasDisplay(int argc, const char* const* argv, const char* (*environment)(const char*)) {
  const std::string_view platform = Platform(argc, argv, environment);
  const bool needsServer =
      platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
  if (!needsServer) return true;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-display") return true;
  return Set(environment("DISPLAY")) || Set(environment("WAYLAND_DISPLAY"));
}

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv,
                                       const char* (*environment)(const char*), std::FILE* out,
                                       std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, out);
      return 0;
    }
    if (argument == "--version") {
      std::fprintf(out, "%.*s %s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                   VersionNumber().c_str());
      return 0;
    }
  }
  if (HasDisplay(argc, argv, environment)) return std::nullopt;
  std::fputs(
      "marlgate: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
      "not set).\nmarlgate: marlgate-cli converts bookmarks without a window.\n",
      err);
  return kExitNoDisplay;
}

}  // namespace marlgate
