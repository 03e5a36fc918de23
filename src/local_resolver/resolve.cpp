// The engine's two top-level steps: a page URL to a channel ID, and an input to a channel ID.
#include <string>

#include "local_resolver/local_resolver.hpp"

namespace velqor::local_resolver {

Result<std::string, ResolveError> channel_id_from_page(const std::string& url,
                                                       const CancelFlag* cancel) {
  auto text = fetch_page_text(url, cancel);
  if (!text) return Err(std::move(text.error()));
  if (auto id = extract_channel_id(*text)) return std::move(*id);
  return Err(
      ResolveError{ErrorKind::Parse, "no canonical channel link or channelId JSON in " + url});
}

Result<std::string, ResolveError> resolve_channel_id(std::string_view input,
                                                     const CancelFlag* cancel) {
  auto target = classify_input(input);
  if (!target) return Err(std::move(target.error()));
  if (target->kind == TargetKind::DirectId) return std::move(target->text);
  return channel_id_from_page(page_url(*target), cancel);
}

}  // namespace velqor::local_resolver
