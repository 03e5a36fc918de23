/*
 * Keeps the one-answer rule: resolve and reject both set m_answered under the mutex, so only the
 * first reaches the sink. emit forwards only while unanswered, and the destructor rejects a call
 * that was never answered.
 */
#include "velqor/common/responder.hpp"

#include <utility>

#include "velqor/common/json_text.hpp"

namespace velqor {

Responder::Responder(std::unique_ptr<ReplySink> sink, PageLoad page)
    : m_sink(std::move(sink)), m_page(page) {}

Responder::~Responder() {
  if (m_answered) return;
  try {
    m_sink->reject(compact_json("the call ended without an answer"));
  } catch (...) {  // a destructor must not throw; the page's side reports a reply never made
  }
}

void Responder::resolve(std::string json_text) {
  std::lock_guard lock(m_mutex);
  // exchange sets the flag and returns its old value, so a second answer sees true and is dropped.
  if (std::exchange(m_answered, true)) return;
  m_sink->resolve(std::move(json_text));
}

void Responder::reject(std::string json_value) {
  std::lock_guard lock(m_mutex);
  if (std::exchange(m_answered, true)) return;
  m_sink->reject(std::move(json_value));
}

void Responder::emit(std::string_view event, std::string json_payload) {
  std::lock_guard lock(m_mutex);
  if (!m_answered) m_sink->emit(event, std::move(json_payload));
}

std::shared_ptr<Responder> make_responder(std::unique_ptr<ReplySink> sink, PageLoad page) {
  return std::make_shared<Responder>(std::move(sink), page);
}

void reject_with_text(Responder& responder, std::string_view text) {
  // compact_json turns the text into a quoted, escaped JSON string value.
  responder.reject(compact_json(std::string(text)));
}

}  // namespace velqor
