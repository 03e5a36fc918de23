// velqor-cli's inputs: the arguments in order, "-" replaced by the lines of standard input.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::cli {

// Each argument as given and each line of standard input trimmed; blank ones are no input and
// are left out. An empty answer is a usage error ("no input").
[[nodiscard]] std::vector<std::string> expand_inputs(const std::vector<std::string>& given,
                                                     std::istream& in);

// Leading and trailing white space removed as the page's String.prototype.trim does
// (ECMAScript WhiteSpace and LineTerminator).
[[nodiscard]] std::string_view trim_line(std::string_view line);

}  // namespace velqor::cli
