// The resolve_local_bulk calls that a page may still cancel, by the run id it gave them.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace velqor::commands::detail {

// One bulk call registered under its run id for as long as the object lives; cancel_bulk with the
// same id sets its flag.
class RegisteredRun {
 public:
  explicit RegisteredRun(std::string run);
  ~RegisteredRun();
  RegisteredRun(const RegisteredRun&) = delete;
  RegisteredRun& operator=(const RegisteredRun&) = delete;

  [[nodiscard]] const std::atomic<bool>* flag() const { return m_flag.get(); }

 private:
  std::string m_run;
  std::shared_ptr<std::atomic<bool>> m_flag;
};

}  // namespace velqor::commands::detail
