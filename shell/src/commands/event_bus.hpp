// Which window listens for which event, and who gets a message when an event is sent. Pure
// bookkeeping: delivering a message to a page belongs to the window it is addressed to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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

[[nodiscard]] Status check_event_name(std::string_view name);
[[nodiscard]] bool is_application_event(std::string_view name);

using ListenerId = std::uint64_t;

// One message for one window: JSON text {kind: EVENT_KIND, event, payload} (page_channel.hpp).
struct EventDelivery {
  std::string label;
  std::string message;
};

class EventBus {
 public:
  // A window starts listening; the id lets it stop again. Fails for a bad name or too many.
  Result<ListenerId> listen(std::string_view label, std::string_view event);
  // Only the window that added a listener can remove it.
  Status unlisten(std::string_view label, ListenerId id);
  // The window is gone: its listeners go with it.
  void forget_window(std::string_view label);

  // Every window listening for the event gets one message, however many listeners it has.
  [[nodiscard]] std::vector<EventDelivery> emit(std::string_view event,
                                                const nlohmann::json& payload) const;
  // Only the window with this label, and only if it listens.
  [[nodiscard]] std::vector<EventDelivery> emit_to(std::string_view label, std::string_view event,
                                                   const nlohmann::json& payload) const;

  [[nodiscard]] std::size_t listener_count(std::string_view label) const;

 private:
  struct Listener {
    std::string label;
    std::string event;
  };
  [[nodiscard]] bool listens(std::string_view label, std::string_view event) const;

  std::map<ListenerId, Listener> listeners_;
  ListenerId next_id_ = 1;
};

// The message text for one event.
[[nodiscard]] std::string event_message(std::string_view event, const nlohmann::json& payload);

}  // namespace veskaro::shell::commands
