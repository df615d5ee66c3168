#include "support/test_support.h"

#include "core/lines.h"

#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace marlgate::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        base / ("marlgate-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files and folders read-only; give the owner access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Fixture(std::string_view relativePath) {
  return (std::filesystem::path(MARLGATE_FIXTURES) / relativePath).string();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter(text);
  for (std::string_view line; splitter.Next(line);) lines.emplace_back(line);
  return lines;
}

void Recorder::Attach(State& state) {
  state.ui.statusChanged = [this](std::string_view s) { statuses.emplace_back(s); };
  state.ui.busyChanged = [this](bool busy) { busyChanges.push_back(busy); };
  state.ui.selectorChanged = [this] { ++selectorChanges; };
  state.ui.errorBox = [this](std::string_view s) { errors.emplace_back(s); };
  state.ui.informationSound = [this] { ++informationSounds; };
  state.ui.defaultBeep = [this] { ++beeps; };
  state.ui.yield = [this] { ++yields; };
  state.ui.putOnClipboard = [this](std::string_view s) { clipboard = s; };
}

namespace {
void DumpNode(const State& state, NodeId node, int indent, std::string& out) {
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
  out.append(state.tree.Text(node)).append(" <").append(state.tree.Key(node)).append(">\n");
  for (auto child = state.tree.Child(node); child; child = state.tree.Next(*child))
    DumpNode(state, *child, indent + 1, out);
}
}  // namespace

std::string DumpTree(const State& state) {
  std::string out;
  if (auto root = RootNode(state)) DumpNode(state, *root, 0, out);
  return out;
}

std::string DumpSelector(const State& state) {
  std::string out;
  for (const auto& entry : state.selector)
    out += (entry.ticked ? "[x] " : "[ ] ") + entry.text + "\n";
  return out;
}

}  // namespace marlgate::test
