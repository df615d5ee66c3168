/*
 * Finds the running executable's folder from the link /proc/self/exe; the error code keeps a
 * failed read from throwing.
 */
#include "cli/program_folder.h"

#include <filesystem>
#include <system_error>

namespace marlgate::cli {

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program.parent_path().string();
}

}  // namespace marlgate::cli
