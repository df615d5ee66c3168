#include "gui/command_line.h"

#include <string>
#include <string_view>

#include "core/version.h"
#include "gui/gui_texts.h"

namespace marlgate {

namespace {

constexpr int kExitNoDisplay = 1;

using gui::kMsgNoDisplay;
using gui::kProgramName;
using gui::kUsage;

void Put(std::string_view text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }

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
      Put(kUsage, out);
      return 0;
    }
    if (argument == "--version") {
      std::fprintf(out, "%.*s %s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                   VersionNumber().c_str());
      return 0;
    }
  }
  if (HasDisplay(argc, argv, environment)) return std::nullopt;
  Put(kMsgNoDisplay, err);
  return kExitNoDisplay;
}

}  // namespace marlgate
