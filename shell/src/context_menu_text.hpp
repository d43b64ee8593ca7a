// The page's context menu in Russian. The web view's own Russian catalogue leaves most of its
// menu in English (Back, Copy, Paste, ...) beside the toolkit's Russian; a window whose user reads
// Russian gets these labels instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskaro::shell::detail {

enum class ContextMenuCommand : std::uint8_t {
  open_link,
  open_link_in_new_window,
  download_link,
  copy_link,
  open_image_in_new_window,
  download_image,
  copy_image,
  copy_image_address,
  go_back,
  go_forward,
  stop,
  reload,
  copy,
  cut,
  paste,
  paste_as_plain_text,
  delete_selection,
  select_all,
  insert_emoji,
  ignore_spelling,
  learn_spelling,
  no_guesses_found,
  inspect_element,
};

[[nodiscard]] std::string_view russian_context_menu_label(ContextMenuCommand command) noexcept;

// Whether the user's most preferred language (the system's list, as in spelling_languages.hpp)
// is Russian.
[[nodiscard]] bool prefers_russian(const std::vector<std::string>& user_languages);

}  // namespace veskaro::shell::detail
