// Extraction fuzz target: the fast path (scan, stripped parse, the guarded whole) must give the
// answer of the reference, gumbo's tree of the whole text, on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"

namespace lr = velqor::local_resolver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lr::extraction::reference_may_abort(text)) {
    // No reference to compare with; the engine's own path must still not reach gumbo's abort.
    (void)lr::extract_owner(text);
    return 0;
  }
  const std::optional<std::string> reference = lr::extraction::by_full_parse(text);
  auto owner = lr::extract_owner(text);
  // A refusal of deep markup is the guard at work, not a disagreement.
  if (!owner && owner.error() == lr::NoOwner::TooDeep) return 0;
  const std::optional<std::string> fast = owner ? std::optional<std::string>(*owner) : std::nullopt;
  if (fast != reference) std::abort();
  if (lr::extraction::by_stripped_parse(text) != reference) std::abort();
  const lr::extraction::ScanAnswer proven = lr::extraction::by_scan_alone(text);
  if (proven.status == lr::extraction::ScanAnswer::Status::Proven && proven.id != reference) {
    std::abort();
  }
  return 0;
}
