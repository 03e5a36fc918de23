// The ways extract_owner can reach its answer, one by one, so that tests, the fuzz target and the
// benchmark can hold each against the reference. Callers of the engine use extract_owner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqor::local_resolver::extraction {

// Each takes the page as the fetch delivers it: bytes, read as UTF-8 unless a byte-order mark
// says otherwise.

// The reference: the tree of the whole text as a browser with scripting on builds it (gumbo's,
// with <noscript> contents hidden), with no shortcut and no bound on the work.
[[nodiscard]] std::optional<std::string> by_full_parse(std::string_view page_bytes);

// That tree of the text with its raw-text bodies (script, style, ...) removed.
[[nodiscard]] std::optional<std::string> by_stripped_parse(std::string_view page_bytes);

// gumbo 0.10.1 fails an assertion, and so aborts, on some CDATA sections inside an integration
// point (svg title, MathML mi, ...) in a table; true for every text that holds a CDATA section
// and an integration point's start tag. The reference cannot be built for such a text.
// extract_owner never gives gumbo one: its scan refuses a CDATA section that it cannot place.
[[nodiscard]] bool reference_may_abort(std::string_view page_bytes);

// What the scan alone settles.
struct ScanAnswer {
  enum class Status {
    Proven,     // the answer is `id`
    NeedsTree,  // only the document tree can tell
  };
  Status status = Status::NeedsTree;
  std::optional<std::string> id;  // Proven: the ID, or nothing when the page names none
};
[[nodiscard]] ScanAnswer by_scan_alone(std::string_view page_bytes);

}  // namespace velqor::local_resolver::extraction
