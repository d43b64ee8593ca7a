// The window's own screen for a page that did not load: a heading, the reason in one line and
// one button. It is a document of its own that loads nothing and can call nothing.
#pragma once

#include <string>
#include <string_view>

#include "veskaro/shell/load_failure.hpp"

namespace veskaro {

inline constexpr std::string_view SITE_UNREACHABLE_HEADING = "Нет соединения с Veskaro";
inline constexpr std::string_view OUTSIDE_PAGE_FAILED_HEADING = "Страница не открылась";
inline constexpr std::string_view PAGE_PROCESS_ENDED_HEADING = "Страница перестала работать";
inline constexpr std::string_view RETRY_BUTTON = "Повторить";
inline constexpr std::string_view BACK_TO_SITE_BUTTON = "Вернуться на Veskaro";

struct FailureScreenText {
  std::string_view heading;
  std::string_view reason;
  std::string_view button;
};

// The reason, for a person, in one Russian line.
[[nodiscard]] std::string_view failure_reason_text(shell::LoadFailureReason reason) noexcept;

// The whole document. The button replaces the screen's history entry with `button_target`, so
// that going back never returns to the screen.
[[nodiscard]] std::string failure_screen_html(const FailureScreenText& text,
                                              std::string_view button_target);

// `text` as a JavaScript string literal that is safe inside a script element: every character
// that could end the literal or the element is escaped.
[[nodiscard]] std::string script_string_literal(std::string_view text);

}  // namespace veskaro
