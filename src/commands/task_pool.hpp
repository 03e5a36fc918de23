// The run time of command tasks: detached worker threads that grow with demand and retire when
// idle, so that a long call never delays a short one.
#pragma once

#include <cstddef>
#include <functional>

namespace velqor::commands::detail {

// The most workers at once; further tasks wait in order for the first free worker.
inline constexpr std::size_t MAX_WORKERS = 64;

// Queues the task and returns at once. A new worker is started when no idle worker is left for
// it (up to MAX_WORKERS). Exceptions escaping a task are swallowed. Nothing waits for the workers
// at process exit. Throws std::system_error only when no worker exists and none can be started.
void spawn_detached(std::function<void()> task);

}  // namespace velqor::commands::detail
