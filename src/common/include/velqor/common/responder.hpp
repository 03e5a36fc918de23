// One call from the page and its way back. The shell, its facilities and the command layer all
// answer through this one contract: a call is answered exactly once, and the events it sends
// come before its answer, never after.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velqor {

// Which page load made a call, so that what a page started can end with it; NO_PAGE for a call
// that no page made.
using PageLoad = std::uint64_t;
inline constexpr PageLoad NO_PAGE = 0;

// Where one call's answer and events go: the window's reply to the page, or a test's record.
// Only a Responder calls it, under the Responder's rules: the answer once, events only before
// the answer, one call at a time.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_value) = 0;
  // Dropped by a sink that has no page to tell.
  virtual void emit(std::string_view /*event*/, std::string /*json_payload*/) {}
};

// One call's responder, shared by whoever may answer the call on any thread. The first answer
// wins and later ones are dropped; an event after the answer is dropped; a call released without
// an answer is rejected with the text "the call ended without an answer".
class Responder final {
 public:
  explicit Responder(std::unique_ptr<ReplySink> sink, PageLoad page = NO_PAGE);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Fulfils the call with this JSON text.
  void resolve(std::string json_text);
  // Rejects the call with this JSON value: an error object, or a JSON string for a failure told
  // in plain text.
  void reject(std::string json_value);
  // Hands the page that made the call an event: its listeners of `event` get the JSON payload.
  void emit(std::string_view event, std::string json_payload);

  [[nodiscard]] PageLoad page() const { return m_page; }

 private:
  std::mutex m_mutex;  // held while the sink runs: events and the answer never overlap
  bool m_answered = false;
  std::unique_ptr<ReplySink> m_sink;
  const PageLoad m_page;
};

[[nodiscard]] std::shared_ptr<Responder> make_responder(std::unique_ptr<ReplySink> sink,
                                                        PageLoad page = NO_PAGE);

// Rejects with a plain text (sent as a JSON string).
void reject_with_text(Responder& responder, std::string_view text);

}  // namespace velqor
