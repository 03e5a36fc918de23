// The engine's two top-level steps: a page URL to a channel ID, and an input to a channel ID.
#include <string>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/unreachable.hpp"

namespace velqor::local_resolver {
namespace {

// How error texts name a target's page: a video or playlist link as the user gave it (its
// fetched form is a re-serialization the user never typed), a name's page by its URL.
std::string_view shown_page(const LookupTarget& target, const std::string& url) {
  const bool own_link = target.kind == TargetKind::Video || target.kind == TargetKind::Playlist;
  return own_link ? std::string_view(target.text) : std::string_view(url);
}

}  // namespace

Result<std::string, ResolveError> channel_id_from_page(const std::string& url,
                                                       std::string_view shown,
                                                       const LookupOptions& options) {
  if (shown.empty()) shown = url;
  auto text = fetch_page_text(url, shown, options);
  if (!text) return Err(std::move(text.error()));
  auto owner = extract_owner(*text, options.cancel);
  if (owner) return std::move(*owner);
  switch (owner.error()) {
    case NoOwner::Cancelled:
      return Err(ResolveError{ErrorKind::Cancelled, {}});
    case NoOwner::NotNamed:
      return Err(ResolveError{ErrorKind::Parse, "no canonical channel link or channelId JSON in " +
                                                    std::string(shown)});
    case NoOwner::TooDeep:
      return Err(ResolveError{
          ErrorKind::Parse,
          "markup nested too deeply to read the channel link of " + std::string(shown)});
  }
  unreachable();
}

Result<std::string, ResolveError> resolve_channel_id(std::string_view input,
                                                     const LookupOptions& options) {
  auto target = classify_input(input);
  if (!target) return Err(std::move(target.error()));
  if (target->kind == TargetKind::DirectId) return std::move(target->text);
  const std::string url = page_url(*target);
  return channel_id_from_page(url, shown_page(*target, url), options);
}

}  // namespace velqor::local_resolver
