// One input's lookup as velqor-cli makes it: the local engine, then the vendor service where the
// desktop program's single lookup would ask it.
#pragma once

#include <string>

#include "local_resolver/local_resolver.hpp"
#include "options.hpp"
#include "start_gate.hpp"
#include "velqor/commands/command_types.hpp"

namespace velqor::cli {

// The lookups of one run. Safe to call from several threads at once: the page fetches share the
// run's connections, TLS sessions and DNS answers, and network lookups pass the --delay gate.
class Lookups {
 public:
  explicit Lookups(const Options& options);

  [[nodiscard]] commands::BulkItem resolve(const std::string& input);

 private:
  bool m_fallback;
  local_resolver::PageBatch m_batch;
  StartGate m_gate;
};

}  // namespace velqor::cli
