// Name-reading fuzz target: on any page text, read_channel_names stays within the text and gives
// either nothing or a name as shown (valid UTF-8, no control character, at most 100 code points)
// and a valid handle.
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "local_resolver/name_sources.hpp"
#include "velqor/common/utf8.hpp"

namespace lr = velqor::local_resolver;

namespace {

constexpr std::size_t MAX_NAME_CODE_POINTS = 100;

bool is_shown_name(std::string_view name) {
  if (name.empty() || !velqor::utf8::is_valid(name)) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size(); ++count) {
    const auto d = velqor::utf8::decode(name, i);
    if (u_charType(static_cast<UChar32>(d.code_point)) == U_CONTROL_CHAR) return false;
    i += d.length;
  }
  return count <= MAX_NAME_CODE_POINTS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The page's own owner when it names one, else an ID the seeds use.
  const std::string id = lr::extract_channel_id(text).value_or("UCaaaaaaaaaaaaaaaaaaaaaa");
  const lr::ChannelNames names = lr::read_channel_names(text, id);
  if (names.name && !is_shown_name(*names.name)) std::abort();
  if (names.handle &&
      (!names.handle->starts_with('@') || !lr::is_valid_handle(names.handle->substr(1)))) {
    std::abort();
  }
  (void)lr::name_sources::author_block(text);
  return 0;
}
