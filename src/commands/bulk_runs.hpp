// The resolve_local_bulk calls that a page may still cancel, by the run id it gave them, and
// that end with the page that made them.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "velqor/common/responder.hpp"

namespace velqor::commands::detail {

// One bulk call registered under its run id (when it has one) and the page load that made it,
// for as long as the object lives: cancel_bulk with the same id, or the end of that page load,
// sets its flag.
class RegisteredRun {
 public:
  RegisteredRun(std::optional<std::string> run, PageLoad page);
  ~RegisteredRun();
  RegisteredRun(const RegisteredRun&) = delete;
  RegisteredRun& operator=(const RegisteredRun&) = delete;

  [[nodiscard]] const std::atomic<bool>* flag() const { return m_flag.get(); }

 private:
  std::shared_ptr<std::atomic<bool>> m_flag;
};

}  // namespace velqor::commands::detail
