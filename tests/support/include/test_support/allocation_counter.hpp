// Counts every allocation through operator new in the process that links it, so that a test or a
// benchmark can show what one call allocates.
#pragma once

#include <cstddef>

namespace velqor::test {

// Allocations so far; take the difference around the code under study.
[[nodiscard]] std::size_t allocation_count() noexcept;

}  // namespace velqor::test
