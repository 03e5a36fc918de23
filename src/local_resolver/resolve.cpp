// The engine's two top-level steps: a page URL to its channel, and an input to its channel.
#include <string>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/unreachable.hpp"

namespace velqor::local_resolver {
namespace {

// How error texts name a target's page: a video or playlist link as the user gave it (its
// fetched form is a re-serialization the user never typed), a name's page by its URL.
std::string_view shown_page(const LookupTarget& target) {
  const bool own_link = target.kind == TargetKind::Video || target.kind == TargetKind::Playlist;
  return own_link ? std::string_view(target.text) : std::string_view(target.page_url);
}

}  // namespace

Result<Channel, ResolveError> channel_from_page(const std::string& url, std::string_view shown,
                                                const LookupOptions& options) {
  if (shown.empty()) shown = url;
  auto text = fetch_page_text(url, shown, options);
  if (!text) return Err(std::move(text.error()));
  auto owner = extract_owner(*text, options.cancel);
  if (owner) {
    ChannelNames names = read_channel_names(*text, *owner);
    return Channel{std::move(*owner), std::move(names.name), std::move(names.handle)};
  }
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

Result<std::string, ResolveError> channel_id_from_page(const std::string& url,
                                                       std::string_view shown,
                                                       const LookupOptions& options) {
  auto channel = channel_from_page(url, shown, options);
  if (!channel) return Err(std::move(channel.error()));
  return std::move(channel->id);
}

Result<Channel, ResolveError> resolve_target(const LookupTarget& target,
                                             const LookupOptions& options) {
  // A carried ID comes with no name: nothing was fetched.
  if (target.kind == TargetKind::DirectId) return Channel{target.text, {}, {}};
  return channel_from_page(target.page_url, shown_page(target), options);
}

Result<Channel, ResolveError> resolve_channel(std::string_view input,
                                              const LookupOptions& options) {
  auto target = classify_input(input);
  if (!target) return Err(std::move(target.error()));
  return resolve_target(*target, options);
}

Result<std::string, ResolveError> resolve_channel_id(std::string_view input,
                                                     const LookupOptions& options) {
  auto channel = resolve_channel(input, options);
  if (!channel) return Err(std::move(channel.error()));
  return std::move(channel->id);
}

}  // namespace velqor::local_resolver
