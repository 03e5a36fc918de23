// Helpers shared by the command-layer tests: a record of a call's answer that fails the test on a
// second one, and the pages the loopback server serves for handle lookups.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_resolver/local_resolver.hpp"
#include "test_support/manual_executor.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::test {

struct Answer {
  bool resolved = false;  // true: resolve(json_text); false: reject(json_value)
  std::string json;       // the text handed to the responder
  std::chrono::steady_clock::time_point at;
};

struct Event {
  std::string name;
  std::string payload;  // JSON text
};

// What one call's responder handed on: the answer, fails the test on a second one (the
// responder must drop it), and the events.
class RecordingResponder : public std::enable_shared_from_this<RecordingResponder> {
 public:
  // A broken bridge: each answer throws once it has been recorded.
  bool throw_after_answer = false;

  // The call's responder, whose sink records here.
  std::shared_ptr<Responder> responder(PageLoad page = NO_PAGE) {
    auto made = make_responder(std::make_unique<Sink>(shared_from_this()), page);
    m_made = made;
    return made;
  }
  // The responder made last is gone: whoever held it (the handler, its task) let it go.
  bool released() const { return m_made.expired(); }

  std::vector<Event> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // The first answer, waiting up to `timeout` for it.
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_count > 0; });
    return m_first;
  }
  std::optional<Answer> peek() {
    std::lock_guard lock(m_mutex);
    return m_first;
  }
  int count() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  class Sink final : public ReplySink {
   public:
    explicit Sink(std::shared_ptr<RecordingResponder> record) : m_record(std::move(record)) {}
    void resolve(std::string json_text) override { m_record->record(true, std::move(json_text)); }
    void reject(std::string json_value) override { m_record->record(false, std::move(json_value)); }
    void emit(std::string_view name, std::string json_payload) override {
      m_record->add_event(name, std::move(json_payload));
    }

   private:
    std::shared_ptr<RecordingResponder> m_record;
  };

  void add_event(std::string_view name, std::string json_payload) {
    std::lock_guard lock(m_mutex);
    if (m_count > 0) ADD_FAILURE() << "an event after the answer: " << json_payload;
    m_events.push_back(Event{std::string(name), std::move(json_payload)});
  }
  void record(bool resolved, std::string json) {
    {
      std::lock_guard lock(m_mutex);
      if (++m_count > 1) {
        ADD_FAILURE() << "a call was answered more than once; second answer: " << json;
        return;
      }
      m_first = Answer{resolved, std::move(json), std::chrono::steady_clock::now()};
      m_changed.notify_all();
    }
    if (throw_after_answer) throw std::runtime_error("bridge gone");
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
  std::optional<Answer> m_first;
  std::vector<Event> m_events;
  std::weak_ptr<Responder> m_made;
};

// Hands the call to the handler and runs its task on this thread: when this returns, the call
// has been answered and its task has ended.
inline commands::Dispatch invoke_now(std::string_view command, const nlohmann::json& args,
                                     const std::shared_ptr<RecordingResponder>& record,
                                     PageLoad page = NO_PAGE) {
  ManualExecutor tasks;
  const auto dispatch =
      commands::handle_invoke(command, args, record->responder(page), tasks.executor());
  tasks.run_all();
  return dispatch;
}

// The path of the page the engine fetches for an input (its URL minus the page origin).
inline std::string page_path(std::string_view input) {
  auto target = local_resolver::classify_input(input);
  EXPECT_TRUE(target.ok()) << input;
  if (!target.ok()) return "/";
  std::string url = target.value().page_url;
  const std::string origin{local_resolver::PAGE_ORIGIN};
  return url.starts_with(origin) ? url.substr(origin.size()) : url;
}

// A page whose canonical link names the channel.
inline std::string channel_page(std::string_view channel_id) {
  return "<!DOCTYPE html><html><head><link rel=\"canonical\" "
         "href=\"https://www.youtube.com/channel/" +
         std::string{channel_id} + "\"></head><body>channel</body></html>";
}

inline std::string page_without_id() {
  return "<!DOCTYPE html><html><head><title>nothing here</title></head><body></body></html>";
}

// A 24-character channel ID made from a small number, distinct per number.
inline std::string channel_id(int n) {
  std::string digits = std::to_string(n);
  return "UC" + std::string(22 - digits.size(), 'x') + digits;
}

}  // namespace velqor::test
