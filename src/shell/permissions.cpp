// Permission decisions: exact operation names or a whole group, per window.
#include "shell/permissions.hpp"

namespace velqor::shell {

bool is_allowed(std::span<const PermissionEntry> permissions, std::string_view window,
                std::string_view operation) {
  const auto bar = operation.find('|');
  // An operation with no bar, an empty group or an empty name is refused outright, even when a
  // grant spells it exactly.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == operation.size()) return false;
  const std::string_view group = operation.substr(0, bar);
  for (const PermissionEntry& entry : permissions) {
    if (entry.window != window) continue;
    for (const std::string& granted : entry.operations) {
      if (granted == operation) return true;
      // A group grant matches by length and prefix: for "fs|read" the group is "fs", so only the
      // four-character "fs|*" qualifies, not "fsx|*".
      if (granted.size() == group.size() + 2 && granted.ends_with("|*") &&
          std::string_view(granted).substr(0, group.size()) == group) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace velqor::shell
