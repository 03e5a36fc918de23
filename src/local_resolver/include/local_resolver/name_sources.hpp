// The page's HTML sources of a channel's name, read by targeted searches of the text (no tree),
// so that tests can hold each against the document tree that gumbo builds. Callers of the engine
// use read_channel_names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqor::local_resolver::name_sources {

// The content of the first <meta> whose property attribute is `property` ("og:title",
// "og:url"), character references decoded; nothing when there is none or it has no content.
[[nodiscard]] std::optional<std::string> meta_property(std::string_view page_text,
                                                       std::string_view property);

// The first element with itemprop="author" and what its <link> children say: itemprop="url"
// (href) and itemprop="name" (content), decoded.
struct AuthorBlock {
  std::optional<std::string> url;
  std::optional<std::string> name;
  bool operator==(const AuthorBlock&) const = default;
};
[[nodiscard]] std::optional<AuthorBlock> author_block(std::string_view page_text);

}  // namespace velqor::local_resolver::name_sources
