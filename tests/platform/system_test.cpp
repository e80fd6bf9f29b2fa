// The machine's own system services, against the real environment (set and restored per test).
#include "platform/system.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace connector::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// A HOME variable that holds an absolute path is returned exactly as given. Here it points at a
// fresh temporary directory.
TEST(SystemPlatform, HomeIsTheHomeVariableWhenSet) {
  test::TempDir home;
  ScopedEnv variable("HOME", home.path().string());
  EXPECT_EQ(system_platform().home_dir(), home.path());
}

// The expected answer depends on the machine. If the current user's password database entry has a
// home directory starting with a slash, home_dir must return that directory. Otherwise it must
// return nothing.
TEST(SystemPlatform, FindsHomeInThePasswordDatabaseWhenHomeIsUnsetOrEmpty) {
  const passwd* entry = getpwuid(getuid());
  const bool usable = entry && entry->pw_dir && entry->pw_dir[0] == '/';
  // Both an unset HOME and an empty HOME must fall through to the same password database lookup.
  for (std::optional<std::string> value :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    ScopedEnv home("HOME", value);
    const auto found = system_platform().home_dir();
    if (usable) {
      EXPECT_EQ(found, fs::path(entry->pw_dir));
    } else {
      EXPECT_FALSE(found.has_value());
    }
  }
}

// A HOME that does not start with a slash yields no home directory, rather than a path relative to
// the working directory.
TEST(SystemPlatform, RefusesARelativeHome) {
  ScopedEnv home("HOME", "relative/home");
  EXPECT_FALSE(system_platform().home_dir().has_value());
}

// An empty variable comes back as an empty string, an unset one as no value, and a value
// containing a space comes back whole.
TEST(SystemPlatform, ReadsTheEnvironment) {
  ScopedEnv set("CONNECTOR_TEST_VARIABLE", "a b");
  ScopedEnv empty("CONNECTOR_TEST_EMPTY", "");
  ScopedEnv unset("CONNECTOR_TEST_UNSET", std::nullopt);
  EXPECT_EQ(system_platform().env("CONNECTOR_TEST_VARIABLE"), "a b");
  EXPECT_EQ(system_platform().env("CONNECTOR_TEST_EMPTY"), "");
  EXPECT_FALSE(system_platform().env("CONNECTOR_TEST_UNSET").has_value());
}

}  // namespace
}  // namespace connector::platform
