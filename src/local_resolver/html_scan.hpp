// One pass over a page that follows the HTML tokenizer (https://html.spec.whatwg.org/#tokenization)
// far enough to find the raw-text bodies (script, style, title, ...) and to prove which link and
// meta elements come first in the document tree. Where it cannot prove something it says so, and
// the caller builds the tree instead; for that case it also bounds what building the tree costs.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_resolver/local_resolver.hpp"

namespace velqor::local_resolver::scan {

enum class Proof {
  Unknown,  // the scan cannot tell: only the document tree can
  None,     // no such element in the document tree
  Found,    // the first such element is the one described
};

// The first element matching link[rel="canonical"].
struct CanonicalLink {
  Proof proof = Proof::Unknown;
  std::optional<std::string> href;  // Found: its href value, when it has one
};

// The first meta element whose itemprop is "channelId" and whose content is a channel ID.
struct ChannelMeta {
  Proof proof = Proof::Unknown;
  std::string channel_id;  // Found: its content
};

// The estimate of a cost the scan could not bound.
inline constexpr std::size_t UNBOUNDED = std::numeric_limits<std::size_t>::max();

struct Scan {
  CanonicalLink canonical;
  ChannelMeta meta;
  // The byte ranges of raw-text bodies whose removal leaves the same elements in the tree, as a
  // browser with scripting builds it (where <noscript> is raw text too).
  std::vector<std::pair<std::size_t, std::size_t>> raw_text_bodies;
  // Upper estimates of what tree construction of the text without those bodies costs: how deeply
  // elements nest, and how many steps the searches through the open elements and through each
  // tag's attributes take. UNBOUNDED where the scan met tokens it could not place.
  std::size_t nesting = 0;
  std::size_t work = 0;
  bool cancelled = false;  // the flag was set: the scan stopped, and says nothing
};

// `cancel`, when given, is looked at every few thousand tokens.
[[nodiscard]] Scan scan_document(std::string_view text, const CancelFlag* cancel = nullptr);

// The text without the raw-text bodies of the scan.
[[nodiscard]] std::string without_raw_text(std::string_view text, const Scan& scan);

// Where the body of a raw-text element named `name` (lower case, not "script"), starting at
// `body`, ends: at the '<' of its end tag, or at the end of the text.
[[nodiscard]] std::size_t raw_text_end(std::string_view text, std::size_t body,
                                       std::string_view name);

}  // namespace velqor::local_resolver::scan
