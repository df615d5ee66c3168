/*
 * Checks where a user's folders are looked for: an absolute XDG variable wins, otherwise a fixed
 * folder below the home is used, and without either the answer is empty. The parameterized tests
 * run once per folder kind, with HOME and the variable set through ScopedEnv so that the results
 * don't depend on the environment of whoever runs them.
 */
#include "io/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace marlgate {
namespace {

using test::ScopedEnv;

struct BaseFolderCase {
  UserFolder kind;
  const char* variable;
  const char* belowHome;
};

class UserBaseFolderTest : public testing::TestWithParam<BaseFolderCase> {};

TEST_P(UserBaseFolderTest, TakesTheVariableWhenAbsoluteElseTheFolderInHome) {
  const BaseFolderCase& c = GetParam();
  ScopedEnv home("HOME", "/home/hanako");
  {
    ScopedEnv variable(c.variable, "/srv/base");
    EXPECT_EQ(UserBaseFolder(c.kind), "/srv/base");
    EXPECT_EQ(UserBaseFolder(c.kind, "/other"), "/srv/base");
    EXPECT_EQ(ProgramUserFolder(c.kind), "/srv/base/marlgate");
  }
  // Unset, empty and relative values all count as no value. The second argument then replaces HOME
  // as the home, whereas above it had no effect against an absolute variable.
  for (const std::optional<std::string>& ignored :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/base")}) {
    ScopedEnv variable(c.variable, ignored);
    EXPECT_EQ(UserBaseFolder(c.kind), std::string("/home/hanako/") + c.belowHome);
    EXPECT_EQ(UserBaseFolder(c.kind, "/other"), std::string("/other/") + c.belowHome);
    EXPECT_EQ(ProgramUserFolder(c.kind), std::string("/home/hanako/") + c.belowHome + "/marlgate");
  }
}

TEST_P(UserBaseFolderTest, IsEmptyWithoutAnAbsoluteVariableOrHome) {
  const BaseFolderCase& c = GetParam();
  ScopedEnv variable(c.variable, std::nullopt);
  for (const char* home : {"", "relative/home"}) {
    ScopedEnv homeVariable("HOME", home);
    EXPECT_EQ(UserBaseFolder(c.kind), "");
    EXPECT_EQ(ProgramUserFolder(c.kind), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserBaseFolderTest,
    testing::Values(BaseFolderCase{UserFolder::Config, "XDG_CONFIG_HOME", ".config"},
                    BaseFolderCase{UserFolder::Cache, "XDG_CACHE_HOME", ".cache"},
                    BaseFolderCase{UserFolder::Data, "XDG_DATA_HOME", ".local/share"}));

// An empty folder adds no slash, since "/b" would turn a relative name into an absolute path.
TEST(JoinPathTest, PutsOneSlashBetween) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

}  // namespace
}  // namespace marlgate
