// Formatting of velqor-cli's results.
#include "output.hpp"

#include <array>
#include <cstdint>

#include "local_resolver/local_resolver.hpp"

namespace velqor::cli {
namespace {

// Decodes one UTF-8 sequence at the start of `text`; invalid bytes give a code point that is no
// white space.
std::pair<char32_t, std::size_t> decode_first(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size()) return {0xFFFD, 1};
  char32_t c = b0 & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length};
}

// Start of the last UTF-8 sequence in `text`.
std::size_t last_start(std::string_view text) {
  std::size_t i = text.size() - 1;
  for (std::size_t back = 0;
       back < 3 && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++back) {
    --i;
  }
  return i;
}

bool is_js_space(char32_t c) {
  static constexpr std::array<char32_t, 25> spaces = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0, 0x1680, 0x2000,
      0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
      0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  for (const char32_t space : spaces) {
    if (c == space) return true;
  }
  return false;
}

}  // namespace

std::string csv_field(const std::optional<std::string>& value) {
  std::string field = "\"";
  if (value) {
    for (const char c : *value) {
      if (c == '"') field += '"';
      field += c;
    }
  }
  field += '"';
  return field;
}

std::string csv_row(const commands::BulkItem& item) {
  return csv_field(item.url) + ',' + csv_field(item.channel_id) + ',' + csv_field(item.error);
}

std::string text_row(const commands::BulkItem& item) {
  return item.url + '\t' + (item.channel_id ? *item.channel_id : item.error.value_or(""));
}

std::string explain_line(std::string_view input) {
  using namespace local_resolver;
  const auto target = classify_input(input);
  if (!target) return target.error().display_text();
  std::string line{kind_name(target->kind)};
  line += '\t';
  line += target->text;
  if (target->kind != TargetKind::DirectId) {
    line += '\t';
    line += page_url(*target);
  }
  return line;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty()) {
    const auto [c, length] = decode_first(line);
    if (!is_js_space(c)) break;
    line.remove_prefix(length);
  }
  while (!line.empty()) {
    const std::size_t start = last_start(line);
    const auto [c, length] = decode_first(line.substr(start));
    if (start + length != line.size() || !is_js_space(c)) break;
    line.remove_suffix(length);
  }
  return line;
}

}  // namespace velqor::cli
