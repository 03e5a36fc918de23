// Test helpers: a responder that records every answer and lets a test wait for the first one,
// and a window host that records what the shell asked of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"

namespace velqor::shell::test {

struct Answer {
  bool ok;
  std::string json;
};

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Answer> answers;
  std::vector<std::pair<std::string, std::string>> events;  // name, JSON payload

  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return !answers.empty(); })) return std::nullopt;
    return answers.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return answers.size();
  }
};

// Records what its Responder hands on; it adds no rule of its own.
class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(std::shared_ptr<Recorder> recorder) : m_recorder(std::move(recorder)) {}
  void resolve(std::string json_text) override { add({true, std::move(json_text)}); }
  void reject(std::string json_value) override { add({false, std::move(json_value)}); }
  void emit(std::string_view event, std::string json_payload) override {
    std::lock_guard lock(m_recorder->mutex);
    m_recorder->events.emplace_back(std::string(event), std::move(json_payload));
  }

 private:
  void add(Answer answer) {
    std::lock_guard lock(m_recorder->mutex);
    m_recorder->answers.push_back(std::move(answer));
    m_recorder->changed.notify_all();
  }
  std::shared_ptr<Recorder> m_recorder;
};

// A call's responder whose answers and events `recorder` keeps.
inline std::shared_ptr<Responder> recording(std::shared_ptr<Recorder> recorder,
                                            PageLoad page = NO_PAGE) {
  return make_responder(std::make_unique<RecordingSink>(std::move(recorder)), page);
}

class FakeHost final : public Host {
 public:
  std::string shell_version() const override { return "9.9.9"; }
  std::string window_title() const override { return title; }
  std::pair<int, int> window_inner_size() const override { return {720, 640}; }
  double window_scale_factor() const override { return 1.0; }
  bool window_is_maximized() const override { return maximized; }
  void window_toggle_maximize() override { maximized = !maximized; }
  void window_set_title(const std::string& value) override { title = value; }
  void window_set_size(int, int) override { resized = true; }
  void window_close() override { closed = true; }
  void* native_window() const override { return nullptr; }

  std::string title = "Velqor";
  bool maximized = false;
  bool resized = false;
  bool closed = false;
};

}  // namespace velqor::shell::test
