// Formatting of velqor-cli's results.
#include "output.hpp"

#include <array>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::cli {
namespace {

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

std::string_view trim_line(std::string_view line) { return utf8::trim(line, is_js_space); }

}  // namespace velqor::cli
