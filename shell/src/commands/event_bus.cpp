/*
 * Checks event names and keeps two records: listener entries by id, each tying one document to one
 * event name, and the set of documents that have listened. listen checks the name, the per-window
 * listener cap and the per-window document cap before adding to both. forget_window and
 * forget_document drop entries from both, while unlisten touches only the listener map, so a
 * document stays known after its last listener goes. emit and emit_to share deliveries, which
 * builds one message per listening document.
 */
#include "commands/event_bus.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "page_channel.hpp"

namespace veskaro::shell::commands {

namespace {

bool is_event_name_character(char c) {
  // Bytes are compared one at a time, so any byte outside this ASCII set, including every byte of
  // a multibyte UTF-8 character, fails the name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '/' || c == ':' || c == '.';
}

}  // namespace

Status check_event_name(std::string_view name) {
  // The size is in bytes; e.g. a 129-byte name fails here before its characters are looked at.
  if (name.empty() || name.size() > MAX_EVENT_NAME_BYTES) {
    return Error{ErrorKind::invalid_argument,
                 "an event name has 1 to " + std::to_string(MAX_EVENT_NAME_BYTES) + " characters"};
  }
  if (!std::ranges::all_of(name, is_event_name_character)) {
    return Error{ErrorKind::invalid_argument,
                 "an event name may hold only letters, digits and - _ / : ."};
  }
  return success();
}

bool is_application_event(std::string_view name) {
  // Prefix only and case-sensitive: "app:" alone and "app:x" count, "App:x" does not.
  return name.starts_with(APPLICATION_EVENT_PREFIX);
}

std::string event_message(std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message = {
      {"kind", detail::EVENT_KIND}, {"event", event}, {"payload", payload}};
  // Payloads come from parsed JSON or native code; replace keeps a stray byte from throwing.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ListenerId> EventBus::listen(const DocumentKey& caller, std::string_view event) {
  if (auto valid = check_event_name(event); !valid) {
    return valid.error();
  }
  // All of the window's documents count together, so at 1024 listeners even a new frame cannot
  // listen.
  if (listener_count(caller.label) >= MAX_LISTENERS_PER_WINDOW) {
    return Error{
        ErrorKind::invalid_argument,
        "a window may hold at most " + std::to_string(MAX_LISTENERS_PER_WINDOW) + " listeners"};
  }
  // Only a document not yet recorded counts against the cap of 32; a known document adds listeners
  // up to the listener cap alone.
  if (!knows(caller) && document_count(caller.label) >= MAX_LISTENING_DOCUMENTS_PER_WINDOW) {
    return Error{ErrorKind::invalid_argument,
                 "at most " + std::to_string(MAX_LISTENING_DOCUMENTS_PER_WINDOW) +
                     " documents of a window may listen"};
  }
  // Ids start at 1 and only grow, and a removed listener's id is never handed out again, so a
  // stale id cannot reach a later listener.
  const ListenerId id = next_id_++;
  listeners_.emplace(id, Listener{.document = caller, .event = std::string(event)});
  documents_.insert(caller);
  return id;
}

Status EventBus::unlisten(const DocumentKey& caller, ListenerId id) {
  const auto it = listeners_.find(id);
  // An id that belongs to another document gets the same not_found as an unknown id.
  if (it == listeners_.end() || it->second.document != caller) {
    return Error{ErrorKind::not_found, "no listener " + std::to_string(id) + " in this document"};
  }
  // The document stays in documents_, so knows still holds for it.
  listeners_.erase(it);
  return success();
}

void EventBus::forget_window(std::string_view label) {
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.second.document.label == label; });
  std::erase_if(documents_, [&](const DocumentKey& document) { return document.label == label; });
}

void EventBus::forget_document(const DocumentKey& document) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.document == document; });
  documents_.erase(document);
}

bool EventBus::knows(const DocumentKey& document) const {
  return documents_.contains(document);
}

std::vector<EventDelivery> EventBus::deliveries(std::string_view event,
                                                const nlohmann::json& payload,
                                                std::optional<std::string_view> only_label) const {
  // The set merges a document's several listeners for the event into one entry; e.g. two listeners
  // for "x" in one frame give one delivery.
  std::set<DocumentKey> listening;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event && (!only_label || listener.document.label == *only_label)) {
      listening.insert(listener.document);
    }
  }
  std::vector<EventDelivery> found;
  // Returning here skips building the message when nobody follows the event.
  if (listening.empty()) {
    return found;
  }
  // The text is built once and copied into each delivery.
  const auto message = event_message(event, payload);
  for (const auto& document : listening) {
    found.push_back({.to = document, .message = message});
  }
  return found;
}

std::vector<EventDelivery> EventBus::emit(std::string_view event,
                                          const nlohmann::json& payload) const {
  return deliveries(event, payload, std::nullopt);
}

std::vector<EventDelivery> EventBus::emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::json& payload) const {
  return deliveries(event, payload, label);
}

std::size_t EventBus::listener_count(std::string_view label) const {
  // Linear over every listener in all windows; listen calls it once per call.
  return static_cast<std::size_t>(std::ranges::count_if(
      listeners_, [&](const auto& entry) { return entry.second.document.label == label; }));
}

std::size_t EventBus::document_count(std::string_view label) const {
  return static_cast<std::size_t>(std::ranges::count_if(
      documents_, [&](const DocumentKey& document) { return document.label == label; }));
}

}  // namespace veskaro::shell::commands
