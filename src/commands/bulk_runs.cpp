// The registry of cancellable bulk calls: the one piece of state the command tasks share, kept
// small and under one lock because a cancel arrives on another task than the run it stops.
#include "bulk_runs.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "velqor/commands/commands.hpp"

namespace velqor::commands {
namespace detail {
namespace {

struct Entry {
  std::optional<std::string> run;
  PageLoad page;
  std::shared_ptr<std::atomic<bool>> flag;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> runs;  // a page runs one bulk call at a time: this stays tiny
};

// Never destroyed: detached tasks may still unregister while the process exits.
Registry& registry() {
  static Registry* const instance = new Registry();
  return *instance;
}

}  // namespace

RegisteredRun::RegisteredRun(std::optional<std::string> run, PageLoad page)
    : m_flag(std::make_shared<std::atomic<bool>>(false)) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.runs.push_back(Entry{std::move(run), page, m_flag});
}

RegisteredRun::~RegisteredRun() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.runs, [this](const Entry& e) { return e.flag == m_flag; });
}

}  // namespace detail

void cancel_bulk(std::string_view run) {
  detail::Registry& r = detail::registry();
  std::lock_guard lock(r.mutex);
  for (const detail::Entry& e : r.runs) {
    if (e.run && *e.run == run) e.flag->store(true);
  }
}

void cancel_page_runs(PageLoad page) {
  if (page == NO_PAGE) return;
  detail::Registry& r = detail::registry();
  std::lock_guard lock(r.mutex);
  for (const detail::Entry& e : r.runs) {
    if (e.page == page) e.flag->store(true);
  }
}

}  // namespace velqor::commands
