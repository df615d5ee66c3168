// Every seed and every saved regression of the fuzz targets, run through the
// target's property check, so what a fuzzer once found stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "fuzz/properties.h"
#include "support/test_support.h"

namespace marlgate {
namespace fuzz {
// Test names show the target, not the check's bytes.
void PrintTo(const NamedCheck& check, std::ostream* out) { *out << check.name; }
}  // namespace fuzz

namespace {

namespace fs = std::filesystem;

class FuzzReplay : public testing::TestWithParam<fuzz::NamedCheck> {};

TEST_P(FuzzReplay, SavedInputsKeepEveryProperty) {
  const fuzz::NamedCheck& check = GetParam();
  bool anyInput = false;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(MARLGATE_FUZZ_DIR) / kind / check.name;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      anyInput = true;
      EXPECT_EQ(check.check(test::ReadBytes(entry.path())), "") << entry.path();
    }
  }
  EXPECT_TRUE(anyInput) << "no seed inputs for " << check.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(fuzz::AllChecks()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlgate
