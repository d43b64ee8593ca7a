// Which document listens for which event, and who gets a message when an event is sent. Pure
// bookkeeping: carrying a message to its document is the event mailboxes' business
// (event_mailbox.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::commands {

// Event names: 1 to 128 of [A-Za-z0-9-_/:.]; names in the "app:" namespace are the
// application's own (window created, theme changed...) and only the native side sends them.
inline constexpr std::size_t MAX_EVENT_NAME_BYTES = 128;
inline constexpr std::string_view APPLICATION_EVENT_PREFIX = "app:";
// Listeners one window may hold at once; a page that leaks them hits this, not the memory.
inline constexpr std::size_t MAX_LISTENERS_PER_WINDOW = 1024;
// Documents (the page and its frames) of one window that may listen at once; each has a
// bounded mailbox, so this bounds what a window's undelivered events can hold.
inline constexpr std::size_t MAX_LISTENING_DOCUMENTS_PER_WINDOW = 32;

[[nodiscard]] Status check_event_name(std::string_view name);
[[nodiscard]] bool is_application_event(std::string_view name);

using ListenerId = std::uint64_t;

// One document of a window: its label and the identity the document's channel script drew when
// the document began. The identity dies with the document (navigation, reload, frame removal),
// so nothing addressed to one document ever reaches the next.
struct DocumentKey {
  std::string label;
  std::string document;
  friend bool operator==(const DocumentKey&, const DocumentKey&) = default;
  friend bool operator<(const DocumentKey& a, const DocumentKey& b) {
    return std::tie(a.label, a.document) < std::tie(b.label, b.document);
  }
};

// One message for one document: JSON text {kind: EVENT_KIND, event, payload} (page_channel.hpp).
struct EventDelivery {
  DocumentKey to;
  std::string message;
};

class EventBus {
 public:
  // A document starts listening; the id lets it stop again. Fails for a bad name or too many.
  Result<ListenerId> listen(const DocumentKey& caller, std::string_view event);
  // Only the document that added a listener can remove it.
  Status unlisten(const DocumentKey& caller, ListenerId id);
  // The window is gone, or its top document (and with it every frame's): their listeners go.
  void forget_window(std::string_view label);
  // One document is gone: its listeners go with it.
  void forget_document(const DocumentKey& document);
  // Whether the document has listened since it began (it may have stopped again since).
  [[nodiscard]] bool knows(const DocumentKey& document) const;

  // Every document listening for the event gets one message, however many listeners it has.
  [[nodiscard]] std::vector<EventDelivery> emit(std::string_view event,
                                                const nlohmann::json& payload) const;
  // Only the documents of the window with this label that listen for it.
  [[nodiscard]] std::vector<EventDelivery> emit_to(std::string_view label, std::string_view event,
                                                   const nlohmann::json& payload) const;

  [[nodiscard]] std::size_t listener_count(std::string_view label) const;

 private:
  struct Listener {
    DocumentKey document;
    std::string event;
  };
  [[nodiscard]] std::size_t document_count(std::string_view label) const;
  // The documents listening for the event, in one window or in all.
  [[nodiscard]] std::vector<EventDelivery> deliveries(
      std::string_view event, const nlohmann::json& payload,
      std::optional<std::string_view> only_label) const;

  std::map<ListenerId, Listener> listeners_;
  // The documents that have listened and not gone, listening still or not.
  std::set<DocumentKey> documents_;
  ListenerId next_id_ = 1;
};

// The message text for one event.
[[nodiscard]] std::string event_message(std::string_view event, const nlohmann::json& payload);

}  // namespace veskaro::shell::commands
