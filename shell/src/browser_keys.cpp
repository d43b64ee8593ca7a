/*
 * Maps key presses and the extra mouse buttons to browser actions. browser_action_for compares a
 * press with each binding in table order and returns the first match's action. Reload keys with
 * Shift or Ctrl skip the cache.
 */
#include "browser_keys.hpp"

#include <array>

namespace veskaro::shell::detail {

namespace {

struct KeyBinding {
  KeyPress press;
  BrowserAction action;
};

// The helpers set only the named fields: with_control(letter_r, true) sets control and shift and
// leaves alt at its default.
constexpr KeyPress plain(BrowserKey key) {
  return KeyPress{.key = key};
}
constexpr KeyPress with_control(BrowserKey key, bool shift = false) {
  return KeyPress{.key = key, .control = true, .shift = shift};
}
constexpr KeyPress with_alt(BrowserKey key) {
  return KeyPress{.key = key, .alt = true};
}

// Shift or Ctrl with a reload key skips the cache, as in the common browsers.
constexpr std::array KEY_BINDINGS = {
    KeyBinding{plain(BrowserKey::f5), BrowserAction::reload},
    KeyBinding{plain(BrowserKey::browser_refresh), BrowserAction::reload},
    KeyBinding{with_control(BrowserKey::letter_r), BrowserAction::reload},
    KeyBinding{with_control(BrowserKey::letter_r, true), BrowserAction::reload_bypassing_cache},
    KeyBinding{with_control(BrowserKey::f5), BrowserAction::reload_bypassing_cache},
    KeyBinding{KeyPress{.key = BrowserKey::f5, .shift = true},
               BrowserAction::reload_bypassing_cache},
    KeyBinding{with_alt(BrowserKey::left), BrowserAction::go_back},
    KeyBinding{with_alt(BrowserKey::right), BrowserAction::go_forward},
    KeyBinding{plain(BrowserKey::browser_back), BrowserAction::go_back},
    KeyBinding{plain(BrowserKey::browser_forward), BrowserAction::go_forward},
    KeyBinding{with_control(BrowserKey::letter_f), BrowserAction::find_in_page},
    KeyBinding{with_control(BrowserKey::letter_p), BrowserAction::print},
    KeyBinding{plain(BrowserKey::escape), BrowserAction::stop_loading},
};

}  // namespace

std::optional<BrowserAction> browser_action_for(const KeyPress& press) noexcept {
  // other has no binding, so the scan is skipped.
  if (press.key == BrowserKey::other) {
    return std::nullopt;
  }
  // A linear scan; with no match the press gets no action.
  for (const auto& binding : KEY_BINDINGS) {
    if (binding.press == press) {
      return binding.action;
    }
  }
  return std::nullopt;
}

// Only the back and forward buttons map to navigation.
std::optional<BrowserAction> browser_action_for(PointerButton button) noexcept {
  switch (button) {
    case PointerButton::back:
      return BrowserAction::go_back;
    case PointerButton::forward:
      return BrowserAction::go_forward;
    case PointerButton::other:
      return std::nullopt;
  }
  // Covers values outside the enum.
  return std::nullopt;
}

}  // namespace veskaro::shell::detail
