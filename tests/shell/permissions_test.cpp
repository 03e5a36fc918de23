// Which shell operations the page in window `main` may call.
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include "velqor/app/config.hpp"

namespace velqor::shell {
namespace {

// One table row: an operation as "group|name" and whether window "main" may call it under the
// shipped configuration.
struct Decision {
  const char* operation;
  bool allowed;
};

class MainWindowPermissions : public ::testing::TestWithParam<Decision> {};

TEST_P(MainWindowPermissions, Decides) {
  // The shipped configuration is built afresh for each row, so no row can affect another.
  const Config config = app::make_config();
  EXPECT_EQ(is_allowed(config.permissions, "main", GetParam().operation), GetParam().allowed);
  // No other window is granted anything.
  EXPECT_FALSE(is_allowed(config.permissions, "other", GetParam().operation));
}

// The near-miss rows show that matching is exact. It is case-sensitive, does not trim spaces, and
// refuses an empty group, an empty name or a missing '|'.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowPermissions,
    ::testing::Values(
        // application information
        Decision{"app|name", true}, Decision{"app|version", true}, Decision{"app|identifier", true},
        Decision{"app|shell_version", true},
        // window queries and the maximize toggle
        Decision{"window|title", true}, Decision{"window|inner_size", true},
        Decision{"window|scale_factor", true}, Decision{"window|is_maximized", true},
        Decision{"window|is_fullscreen", true}, Decision{"window|toggle_maximize", true},
        // dialogs and updates
        Decision{"dialog|message", true}, Decision{"dialog|open", true},
        Decision{"dialog|save", true}, Decision{"updater|check", true},
        Decision{"updater|download", true}, Decision{"updater|install", true},
        Decision{"updater|download_and_install", true},
        // events
        Decision{"event|emit", true}, Decision{"event|listen", true},
        // nothing that changes or closes the window
        Decision{"window|set_title", false}, Decision{"window|set_size", false},
        Decision{"window|close", false}, Decision{"window|set_position", false},
        Decision{"window|maximize", false}, Decision{"window|destroy", false},
        // no file system, process or HTTP access
        Decision{"fs|read_file", false}, Decision{"shell|open", false},
        Decision{"process|exit", false}, Decision{"http|fetch", false},
        // malformed names and near misses
        Decision{"app", false}, Decision{"app|", false}, Decision{"|version", false},
        Decision{"apps|version", false}, Decision{"ap|version", false},
        Decision{"App|version", false}, Decision{"window|Title", false},
        Decision{"window|title ", false}, Decision{"", false}));

TEST(Permissions, GroupWildcardOnlyCoversItsGroup) {
  // Window "w" gets the whole dialog group through "dialog|*" and exactly one operation from the
  // window group.
  const std::vector<PermissionEntry> permissions = {{"w", {"dialog|*", "window|title"}}};
  EXPECT_TRUE(is_allowed(permissions, "w", "dialog|anything"));
  // "dialogs" shares the prefix "dialog" but is a different group, so the wildcard must not reach
  // it.
  EXPECT_FALSE(is_allowed(permissions, "w", "dialogs|message"));
  EXPECT_FALSE(is_allowed(permissions, "w", "window|inner_size"));
  // Grants are per window label; "v" has no entry, so it gets nothing.
  EXPECT_FALSE(is_allowed(permissions, "v", "dialog|message"));
  // An empty permission list allows nothing.
  EXPECT_FALSE(is_allowed({}, "w", "window|title"));
}

}  // namespace
}  // namespace velqor::shell
