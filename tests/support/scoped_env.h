// Sets (or clears) an environment variable for one scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace marlgate::test {

// Saves the variable's old state before changing it, and the destructor puts that back through the
// same Set.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }

  // Only the pointer is kept, so the name must outlive this object.
  const char* name_;
  // Empty when the variable was unset, so the destructor unsets it again.
  std::optional<std::string> old_;
};

}  // namespace marlgate::test
