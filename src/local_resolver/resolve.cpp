// The engine's two top-level steps: a page URL to a channel ID, and an input to a channel ID.
#include <string>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/unreachable.hpp"

namespace velqor::local_resolver {

Result<std::string, ResolveError> channel_id_from_page(const std::string& url,
                                                       const PageBatch* batch) {
  auto text = fetch_page_text(url, batch);
  if (!text) return Err(std::move(text.error()));
  auto owner = extract_owner(*text);
  if (owner) return std::move(*owner);
  switch (owner.error()) {
    case NoOwner::NotNamed:
      return Err(
          ResolveError{ErrorKind::Parse, "no canonical channel link or channelId JSON in " + url});
    case NoOwner::TooDeep:
      return Err(ResolveError{ErrorKind::Parse,
                              "markup nested too deeply to read the channel link of " + url});
  }
  unreachable();
}

Result<std::string, ResolveError> resolve_channel_id(std::string_view input,
                                                     const PageBatch* batch) {
  auto target = classify_input(input);
  if (!target) return Err(std::move(target.error()));
  if (target->kind == TargetKind::DirectId) return std::move(target->text);
  return channel_id_from_page(page_url(*target), batch);
}

}  // namespace velqor::local_resolver
