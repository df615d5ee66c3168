/*
 * Joins and compares paths purely as text, and finds a user's base folder from an environment
 * variable or else below a home folder. An empty string means that there is no such folder.
 */
#include "io/paths.h"

#include <cstdlib>

namespace marlgate {

namespace {

struct BaseFolderRule {
  const char* variable;
  std::string_view belowHome;
};

BaseFolderRule RuleOf(UserFolder kind) {
  switch (kind) {
    case UserFolder::Config:
      return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::Cache:
      return {"XDG_CACHE_HOME", ".cache"};
    case UserFolder::Data:
      break;
  }
  return {"XDG_DATA_HOME", ".local/share"};
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no slash, so the name stays relative instead of moving to the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool LiesInside(std::string_view path, std::string_view inside, bool orItself) {
  if (inside.empty() || path.empty() || !path.starts_with(inside)) return false;
  if (path.size() == inside.size()) return orItself;
  // The prefix must end at a slash: /a/b/c lies inside /a/b, but /a/bc does not.
  return inside.back() == '/' || path[inside.size()] == '/';
}

const char* AbsolutePathIn(const char* variable) {
  const char* value = std::getenv(variable);
  // The pointer is getenv's own, so a later change of the environment may invalidate it.
  return value && value[0] == '/' ? value : nullptr;
}

std::string UserBaseFolder(UserFolder kind) {
  const BaseFolderRule rule = RuleOf(kind);
  if (const char* value = AbsolutePathIn(rule.variable)) return value;
  const char* home = AbsolutePathIn("HOME");
  return home ? JoinPath(home, rule.belowHome) : std::string();
}

std::string UserBaseFolder(UserFolder kind, std::string_view home) {
  const BaseFolderRule rule = RuleOf(kind);
  if (const char* value = AbsolutePathIn(rule.variable)) return value;
  return JoinPath(home, rule.belowHome);
}

std::string ProgramUserFolder(UserFolder kind) {
  const std::string base = UserBaseFolder(kind);
  // Joining an empty base would give a relative path, so the emptiness is passed on.
  return base.empty() ? base : JoinPath(base, kProgramFolderName);
}

}  // namespace marlgate
