// The ways extract_owner can reach its answer, one by one, so that tests, the fuzz target and the
// benchmark can hold each against the reference. Callers of the engine use extract_owner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqor::local_resolver::extraction {

// The reference: gumbo's tree of the whole text, with no shortcut and no bound on the work.
[[nodiscard]] std::optional<std::string> by_full_parse(std::string_view page_text);

// gumbo's tree of the text with its raw-text bodies (script, style, ...) removed.
[[nodiscard]] std::optional<std::string> by_stripped_parse(std::string_view page_text);

// What the scan alone proves: the answer (an ID or none), or nullopt when the tree must decide.
[[nodiscard]] std::optional<std::optional<std::string>> by_scan_alone(std::string_view page_text);

}  // namespace velqor::local_resolver::extraction
