// Marks the end of a switch that covers every enumerator: reaching it means memory was corrupted
// or an enumerator was added without a branch, so the process stops rather than guessing a value.
#pragma once

#include <cstdlib>

namespace velqor {

[[noreturn]] inline void unreachable() noexcept { std::abort(); }

}  // namespace velqor
