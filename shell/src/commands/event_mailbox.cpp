/*
 * Holds one mailbox per document: a bounded queue of JSON event texts, its byte total and one
 * pending responder. post and wait both end in answer_if_waiting, so whichever comes second
 * delivers the whole queue as one array and empties it. The forget calls drop mailboxes without
 * answering them.
 */
#include "commands/event_mailbox.hpp"

#include <utility>

namespace veskaro::shell::commands {

// No messages give "[]".
std::string event_batch(const std::deque<std::string>& messages) {
  std::string batch = "[";
  for (const auto& message : messages) {
    if (batch.size() > 1) {
      batch += ',';
    }
    batch += message;
  }
  batch += ']';
  return batch;
}

void EventMailboxes::post(const DocumentKey& to, std::string message) {
  auto& box = boxes_[to];
  // Drops the oldest events until both limits leave room. The empty-queue check ends the loop, so
  // a single message above the byte limit is still queued, alone.
  while (!box.queue.empty() && (box.queue.size() >= MAX_QUEUED_EVENTS_PER_DOCUMENT ||
                                box.bytes + message.size() > MAX_QUEUED_EVENT_BYTES_PER_DOCUMENT)) {
    box.bytes -= box.queue.front().size();
    box.queue.pop_front();
  }
  box.bytes += message.size();
  box.queue.push_back(std::move(message));
  answer_if_waiting(to);
}

void EventMailboxes::wait(const DocumentKey& from, EventBatchResponder respond) {
  // An older responder is overwritten here without being called.
  boxes_[from].waiting = std::move(respond);
  answer_if_waiting(from);
}

// The responder is taken out first: answering may run engine code, which must find the mailbox
// already empty and without a wait.
void EventMailboxes::answer_if_waiting(const DocumentKey& document) {
  const auto it = boxes_.find(document);
  if (it == boxes_.end() || !it->second.waiting || it->second.queue.empty()) {
    return;
  }
  const auto respond = std::exchange(it->second.waiting, nullptr);
  const auto batch = event_batch(it->second.queue);
  it->second.queue.clear();
  it->second.bytes = 0;
  respond(batch);
}

void EventMailboxes::forget_window(std::string_view label) {
  std::erase_if(boxes_, [&](const auto& entry) { return entry.first.label == label; });
}

void EventMailboxes::forget_document(const DocumentKey& document) {
  boxes_.erase(document);
}

std::size_t EventMailboxes::queued(const DocumentKey& document) const {
  const auto it = boxes_.find(document);
  return it == boxes_.end() ? 0 : it->second.queue.size();
}

}  // namespace veskaro::shell::commands
