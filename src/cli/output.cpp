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

void append_escape(std::string& out, unsigned value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[(value >> 4) & 0xF];
  out += hex[value & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decode(text, i);
    if (!d.valid) {
      for (std::size_t k = 0; k < d.length; ++k) {
        append_escape(out, static_cast<unsigned char>(text[i + k]));
      }
    } else if (d.code_point < 0x20 || (d.code_point >= 0x7F && d.code_point <= 0x9F)) {
      append_escape(out, static_cast<unsigned>(d.code_point));
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::string shown(std::string_view text, Controls controls) {
  return controls == Controls::Escaped ? escape_controls(text) : std::string(text);
}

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

std::string text_row(const commands::BulkItem& item, Controls controls) {
  return shown(item.url, controls) + '\t' +
         shown(item.channel_id ? *item.channel_id : item.error.value_or(""), controls);
}

std::string explain_line(const local_resolver::Classification& target, Controls controls) {
  using namespace local_resolver;
  if (!target) return shown(target.error().display_text(), controls);
  std::string line{kind_name(target->kind)};
  line += '\t';
  line += shown(target->text, controls);
  if (target->kind != TargetKind::DirectId) {
    line += '\t';
    line += shown(target->page_url, controls);
  }
  return line;
}

std::string_view trim_line(std::string_view line) { return utf8::trim(line, is_js_space); }

}  // namespace velqor::cli
