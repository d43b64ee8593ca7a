// What the find-in-page bar says.
#pragma once

#include <string>
#include <string_view>

namespace veskaro::shell::detail {

inline constexpr std::string_view FIND_PLACEHOLDER = "Найти на странице";
inline constexpr std::string_view FIND_PREVIOUS_LABEL = "Предыдущее совпадение";
inline constexpr std::string_view FIND_NEXT_LABEL = "Следующее совпадение";
inline constexpr std::string_view FIND_CLOSE_LABEL = "Закрыть поиск";
// What assistive technology calls the bar as a whole.
inline constexpr std::string_view FIND_BAR_ACCESSIBLE_NAME = "Поиск на странице";
inline constexpr std::string_view FIND_NOTHING_FOUND = "Не найдено";

// "1 совпадение", "3 совпадения", "11 совпадений"; FIND_NOTHING_FOUND for none.
[[nodiscard]] std::string match_count_text(unsigned count);

}  // namespace veskaro::shell::detail
