#include "commands/event_bus.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "page_channel.hpp"

namespace veskaro::shell::commands {

namespace {

bool is_event_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '/' || c == ':' || c == '.';
}

}  // namespace

Status check_event_name(std::string_view name) {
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
  return name.starts_with(APPLICATION_EVENT_PREFIX);
}

std::string event_message(std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message = {
      {"kind", detail::EVENT_KIND}, {"event", event}, {"payload", payload}};
  // Payloads come from parsed JSON or native code; replace keeps a stray byte from throwing.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ListenerId> EventBus::listen(std::string_view label, std::string_view event) {
  if (auto valid = check_event_name(event); !valid) {
    return valid.error();
  }
  if (listener_count(label) >= MAX_LISTENERS_PER_WINDOW) {
    return Error{
        ErrorKind::invalid_argument,
        "a window may hold at most " + std::to_string(MAX_LISTENERS_PER_WINDOW) + " listeners"};
  }
  const ListenerId id = next_id_++;
  listeners_.emplace(id, Listener{.label = std::string(label), .event = std::string(event)});
  return id;
}

Status EventBus::unlisten(std::string_view label, ListenerId id) {
  const auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second.label != label) {
    return Error{ErrorKind::not_found, "no listener " + std::to_string(id) + " in this window"};
  }
  listeners_.erase(it);
  return success();
}

void EventBus::forget_window(std::string_view label) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.label == label; });
}

bool EventBus::listens(std::string_view label, std::string_view event) const {
  return std::ranges::any_of(listeners_, [&](const auto& entry) {
    return entry.second.label == label && entry.second.event == event;
  });
}

std::vector<EventDelivery> EventBus::emit(std::string_view event,
                                          const nlohmann::json& payload) const {
  std::set<std::string, std::less<>> labels;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event) {
      labels.insert(listener.label);
    }
  }
  std::vector<EventDelivery> deliveries;
  if (labels.empty()) {
    return deliveries;
  }
  const auto message = event_message(event, payload);
  for (const auto& label : labels) {
    deliveries.push_back({.label = label, .message = message});
  }
  return deliveries;
}

std::vector<EventDelivery> EventBus::emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::json& payload) const {
  if (!listens(label, event)) {
    return {};
  }
  return {{.label = std::string(label), .message = event_message(event, payload)}};
}

std::size_t EventBus::listener_count(std::string_view label) const {
  return static_cast<std::size_t>(std::ranges::count_if(
      listeners_, [&](const auto& entry) { return entry.second.label == label; }));
}

}  // namespace veskaro::shell::commands
