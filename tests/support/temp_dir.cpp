/*
 * Creates a folder of its own below the system's temporary directory and deletes it with the
 * object.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <random>
#include <stdexcept>

namespace marlgate::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        base / ("marlgate-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    // False means the folder already exists; it is not taken over, and the next attempt draws
    // another number.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Errors go into ec, as an exception leaving a destructor would end the program.
  std::error_code ec;
  // Tests make files and folders read-only; give the owner access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing a link would change its target, perhaps outside this folder. A subfolder is opened
    // up before the increment steps into it.
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The walk does not visit path_ itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace marlgate::test
