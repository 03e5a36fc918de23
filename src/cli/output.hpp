// The line formats of velqor-cli. The CSV rows are the desktop program's CSV export rows byte for
// byte where they go to a pipe or a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "velqor/commands/command_types.hpp"

namespace velqor::cli {

// The header names are not quoted.
inline constexpr std::string_view CSV_HEADER = "url,channel_id,error,channel_name,channel_handle";

// How text and CSV write control characters: as they are (a pipe or a file), or as visible
// escapes on a terminal, where ESC ] ... BEL or ESC [ 2 J in an input would retitle or clear it.
enum class Controls { Raw, Escaped };

// Every field quoted, quotes doubled; a missing value is an empty quoted field.
[[nodiscard]] std::string csv_field(const std::optional<std::string>& value);
[[nodiscard]] std::string csv_row(const commands::BulkItem& item, Controls controls);

// Each C0 and C1 control character and DEL as "\x" and two lower-case hex digits of its code
// point ("\x1b", "\x9b"), and each byte that is not part of well-formed UTF-8 the same way (a
// lone 0x9B is CSI to a terminal that reads 8-bit controls). Everything else is kept.
[[nodiscard]] std::string escape_controls(std::string_view text);
// `text` as the given stream shows it.
[[nodiscard]] std::string shown(std::string_view text, Controls controls);

// What the text format writes beside the ID: nothing, or (--names) the channel's name and handle,
// each an empty field when unknown.
enum class Columns { Id, IdAndNames };

// The line of a single input: the channel ID ("ID<TAB>name<TAB>handle" with names), or the error
// text.
[[nodiscard]] std::string answer_line(const commands::BulkItem& item, Controls controls,
                                      Columns columns);
// One of several inputs: "input<TAB>" and its answer line.
[[nodiscard]] std::string text_row(const commands::BulkItem& item, Controls controls,
                                   Columns columns = Columns::Id);

// "Kind<TAB>carried text[<TAB>page URL]" of a classification, or its BadInput display text.
[[nodiscard]] std::string explain_line(const local_resolver::Classification& target,
                                       Controls controls);

}  // namespace velqor::cli
