// The channel's name and handle, read from the page whose owner extract_owner found.
#include "local_resolver/local_resolver.hpp"

namespace velqor::local_resolver {

ChannelNames read_channel_names(std::string_view /*page_text*/, std::string_view /*id*/) {
  return {};
}

}  // namespace velqor::local_resolver
