// The browser keys and mouse buttons a window answers, as one table for every backend. A
// backend names the press in these neutral terms and carries out the action; it hands over only
// presses the page did not keep for itself.
#pragma once

#include <cstdint>
#include <optional>

namespace veskaro::shell::detail {

// The keys that take part; a letter is named by its place on a Latin layout, so the keys work
// the same with a Russian layout active.
enum class BrowserKey : std::uint8_t {
  other,
  f5,
  letter_r,
  letter_f,
  letter_p,
  left,
  right,
  escape,
  browser_back,
  browser_forward,
  browser_refresh,
};

struct KeyPress {
  BrowserKey key = BrowserKey::other;
  bool control = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

enum class PointerButton : std::uint8_t { other, back, forward };

enum class BrowserAction : std::uint8_t {
  reload,
  reload_bypassing_cache,
  go_back,
  go_forward,
  find_in_page,
  print,
  stop_loading,
};

// The action a key press asks for; nothing for every other press, modifiers matched exactly.
[[nodiscard]] std::optional<BrowserAction> browser_action_for(const KeyPress& press) noexcept;

// The action a mouse button asks for (the side buttons), nothing for the rest.
[[nodiscard]] std::optional<BrowserAction> browser_action_for(PointerButton button) noexcept;

}  // namespace veskaro::shell::detail
