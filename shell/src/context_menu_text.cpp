/*
 * Maps each context-menu command to its Russian label, and decides from the user's ordered
 * language list whether those labels apply at all; the two functions are independent and callers
 * combine them.
 */
#include "context_menu_text.hpp"

namespace veskaro::shell::detail {

std::string_view russian_context_menu_label(ContextMenuCommand command) noexcept {
  switch (command) {
    case ContextMenuCommand::open_link:
      return "Открыть ссылку";
    case ContextMenuCommand::open_link_in_new_window:
      return "Открыть ссылку в новом окне";
    case ContextMenuCommand::download_link:
      return "Скачать файл по ссылке";
    case ContextMenuCommand::copy_link:
      return "Копировать адрес ссылки";
    case ContextMenuCommand::open_image_in_new_window:
      return "Открыть изображение в новом окне";
    case ContextMenuCommand::download_image:
      return "Сохранить изображение";
    case ContextMenuCommand::copy_image:
      return "Копировать изображение";
    case ContextMenuCommand::copy_image_address:
      return "Копировать адрес изображения";
    case ContextMenuCommand::go_back:
      return "Назад";
    case ContextMenuCommand::go_forward:
      return "Вперёд";
    case ContextMenuCommand::stop:
      return "Остановить";
    case ContextMenuCommand::reload:
      return "Обновить";
    case ContextMenuCommand::copy:
      return "Копировать";
    case ContextMenuCommand::cut:
      return "Вырезать";
    case ContextMenuCommand::paste:
      return "Вставить";
    case ContextMenuCommand::paste_as_plain_text:
      return "Вставить как простой текст";
    case ContextMenuCommand::delete_selection:
      return "Удалить";
    case ContextMenuCommand::select_all:
      return "Выделить всё";
    case ContextMenuCommand::insert_emoji:
      return "Вставить эмодзи";
    case ContextMenuCommand::ignore_spelling:
      return "Пропустить слово";
    case ContextMenuCommand::learn_spelling:
      return "Добавить в словарь";
    case ContextMenuCommand::no_guesses_found:
      return "Нет вариантов";
    case ContextMenuCommand::inspect_element:
      return "Исследовать элемент";
  }
  // Reached only by a value outside the enumerators, which gets an empty label.
  return {};
}

bool prefers_russian(const std::vector<std::string>& user_languages) {
  if (user_languages.empty()) {
    return false;
  }
  // Only the most preferred language counts; Russian further down the list does not.
  const std::string_view first = user_languages.front();
  if (!first.starts_with("ru")) {
    return false;
  }
  // The tag must be exactly "ru" or continue with a locale separator: "ru", "ru_RU.UTF-8",
  // "ru.UTF-8" and "ru@x" pass, while "rus" fails at index 2.
  return first.size() == 2 || first[2] == '_' || first[2] == '.' || first[2] == '@';
}

}  // namespace veskaro::shell::detail
