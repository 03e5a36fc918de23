// Formatting of velqor-cli's results.
#include "output.hpp"

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::cli {
namespace {

// The value is written high nibble first, so 0x1B gives "\x1b". Only the low 8 bits are used,
// which is enough for every value escape_controls passes, all of which are below 0xA0.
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
  // `i` moves by whole decoded sequences on every path, so a multibyte character is copied intact.
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decode(text, i);
    if (!d.valid) {
      // The bytes the decoder rejects are each escaped by their raw byte value, not as a code
      // point.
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
      // A quote is written twice, so a"b becomes "a""b". Commas and line breaks are kept as they
      // are, inside the quoted field.
      if (c == '"') field += '"';
      field += c;
    }
  }
  field += '"';
  return field;
}

std::string csv_row(const commands::BulkItem& item, Controls controls) {
  const auto field = [&](const std::optional<std::string>& value) {
    // A missing value skips shown() and becomes "", the same as an empty string.
    if (!value) return csv_field(value);
    return csv_field(shown(*value, controls));
  };
  return field(item.url) + ',' + field(item.channel_id) + ',' + field(item.error) + ',' +
         field(item.channel_name) + ',' + field(item.channel_handle);
}

std::string answer_line(const commands::BulkItem& item, Controls controls, Columns columns) {
  // Without an ID the error text is shown. When both are missing the line is empty.
  std::string line = shown(item.channel_id ? *item.channel_id : item.error.value_or(""), controls);
  // The name columns are added only on success, so a failed input's line never gains trailing
  // tabs.
  if (columns == Columns::IdAndNames && item.channel_id) {
    line += '\t';
    line += shown(item.channel_name.value_or(""), controls);
    line += '\t';
    line += shown(item.channel_handle.value_or(""), controls);
  }
  return line;
}

std::string text_row(const commands::BulkItem& item, Controls controls, Columns columns) {
  return shown(item.url, controls) + '\t' + answer_line(item, controls, columns);
}

std::string explain_line(const local_resolver::Classification& target, Controls controls) {
  using namespace local_resolver;
  // A refused input gives only its display text, with no kind column.
  if (!target) return shown(target.error().display_text(), controls);
  std::string line{kind_name(target->kind)};
  line += '\t';
  line += shown(target->text, controls);
  // A DirectId line ends after the carried text; every other kind adds the page URL as a third
  // column.
  if (target->kind != TargetKind::DirectId) {
    line += '\t';
    line += shown(target->page_url, controls);
  }
  return line;
}

}  // namespace velqor::cli
