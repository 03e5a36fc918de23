// The line formats of velqor-cli. The CSV rows are the desktop program's CSV export byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velqor/commands/command_types.hpp"

namespace velqor::cli {

// "url,channel_id,error": the header names are not quoted.
inline constexpr std::string_view CSV_HEADER = "url,channel_id,error";

// Every field quoted, quotes doubled; a missing value is an empty quoted field.
[[nodiscard]] std::string csv_field(const std::optional<std::string>& value);
[[nodiscard]] std::string csv_row(const commands::BulkItem& item);

// "input<TAB>channel ID or error text".
[[nodiscard]] std::string text_row(const commands::BulkItem& item);

// "Kind<TAB>carried text[<TAB>page URL]", or the BadInput display text.
[[nodiscard]] std::string explain_line(std::string_view input);

// Leading and trailing white space removed as the page's String.prototype.trim does
// (ECMAScript WhiteSpace and LineTerminator).
[[nodiscard]] std::string_view trim_line(std::string_view line);

}  // namespace velqor::cli
