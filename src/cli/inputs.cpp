// Input expansion of velqor-cli: standard input read line by line where "-" stands.
#include "inputs.hpp"

#include <array>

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

std::vector<std::string> expand_inputs(const std::vector<std::string>& given, std::istream& in) {
  std::vector<std::string> inputs;
  for (const std::string& input : given) {
    if (input != "-") {
      // An argument reaches the engine as given; a blank one is no input, as a blank line is.
      if (!trim_line(input).empty()) inputs.push_back(input);
      continue;
    }
    std::string line;
    while (std::getline(in, line)) {
      const std::string_view trimmed = trim_line(line);
      if (!trimmed.empty()) inputs.emplace_back(trimmed);
    }
  }
  return inputs;
}

std::string_view trim_line(std::string_view line) { return utf8::trim(line, is_js_space); }

}  // namespace velqor::cli
