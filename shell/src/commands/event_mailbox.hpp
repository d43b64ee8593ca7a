// Events on their way to documents. A document that listens keeps one "next events" wait open
// through its channel script; its events queue here until it waits, and a wait is answered with
// everything queued, as one batch, in the document that sent it (the engine routes the answer
// there). Keyed by document identity, so a document that has gone takes its mail with it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/event_bus.hpp"

namespace veskaro::shell::commands {

// A document that never waits cannot make its window hold without bound: its mailbox keeps at
// most this many events and bytes of them, and the oldest go first to make room for the newest.
inline constexpr std::size_t MAX_QUEUED_EVENTS_PER_DOCUMENT = 256;
inline constexpr std::size_t MAX_QUEUED_EVENT_BYTES_PER_DOCUMENT = std::size_t{2} << 20U;

// Answers a document's wait: a JSON array of event messages, or NO_MORE_EVENTS.
using EventBatchResponder = std::function<void(const std::string& batch)>;
// The answer to a wait from a document that listens to nothing: its channel script stops
// waiting until it listens again.
inline constexpr std::string_view NO_MORE_EVENTS = "null";

class EventMailboxes {
 public:
  // Queues the message for the document, and answers its wait at once if it has one.
  void post(const DocumentKey& to, std::string message);
  // The document waits for its next events: answered now when some are queued, else once one
  // comes. A newer wait from the same document replaces an older one, which stays unanswered.
  void wait(const DocumentKey& from, EventBatchResponder respond);
  // Documents that have gone: their queued events and waits go unanswered, never elsewhere.
  void forget_window(std::string_view label);
  void forget_document(const DocumentKey& document);

  [[nodiscard]] std::size_t queued(const DocumentKey& document) const;

 private:
  struct Mailbox {
    std::deque<std::string> queue;
    std::size_t bytes = 0;
    EventBatchResponder waiting;
  };
  void answer_if_waiting(const DocumentKey& document);

  std::map<DocumentKey, Mailbox> boxes_;
};

// The batch text a wait is answered with: the messages (JSON texts) as one JSON array.
[[nodiscard]] std::string event_batch(const std::deque<std::string>& messages);

}  // namespace veskaro::shell::commands
