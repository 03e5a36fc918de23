// velqor-cli --explain: the classification of each input, one line each.
#include "explain.hpp"

#include "local_resolver/local_resolver.hpp"
#include "output.hpp"
#include "terminal.hpp"
#include "writer.hpp"

namespace velqor::cli {

int explain(const std::vector<std::string>& inputs, std::FILE* out) {
  bool any_failed = false;
  const Controls controls = controls_for(out);
  for (const std::string& input : inputs) {
    const auto target = local_resolver::classify_input(input);
    any_failed = any_failed || !target;
    write_line(out, explain_line(target, controls));
  }
  return any_failed ? 1 : 0;
}

}  // namespace velqor::cli
