// The browser keys' table, the find bar's words, which addresses a window may load and the
// spelling dictionaries: the rules every backend shares.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser_keys.hpp"
#include "context_menu_text.hpp"
#include "find_bar_text.hpp"
#include "spelling_languages.hpp"
#include "window_navigation.hpp"

namespace {

using veskaro::shell::detail::BrowserAction;
using veskaro::shell::detail::BrowserKey;
using veskaro::shell::detail::KeyPress;
using veskaro::shell::detail::PointerButton;
namespace detail = veskaro::shell::detail;

// Each row pairs a press with the action browser_action_for must return, or nullopt when the key
// must stay with the page. The positional flags follow the Ctrl, Shift, Alt order the failure
// message prints. Example: Ctrl+R reloads and Ctrl+Shift+R bypasses the cache, but Ctrl+Alt+R
// yields nullopt. One modifier too many gives no action rather than the nearest match.
TEST(BrowserKeys, EachKeyAsksForItsActionWithExactlyItsModifiers) {
  constexpr bool C = true;  // Ctrl, Shift, Alt held
  const struct {
    KeyPress press;
    std::optional<BrowserAction> action;
  } cases[] = {
      {{BrowserKey::f5}, BrowserAction::reload},
      {{BrowserKey::browser_refresh}, BrowserAction::reload},
      {{BrowserKey::letter_r, C}, BrowserAction::reload},
      {{BrowserKey::letter_r, C, C}, BrowserAction::reload_bypassing_cache},
      {{BrowserKey::f5, C}, BrowserAction::reload_bypassing_cache},
      {{BrowserKey::f5, false, C}, BrowserAction::reload_bypassing_cache},
      {{BrowserKey::left, false, false, C}, BrowserAction::go_back},
      {{BrowserKey::right, false, false, C}, BrowserAction::go_forward},
      {{BrowserKey::browser_back}, BrowserAction::go_back},
      {{BrowserKey::browser_forward}, BrowserAction::go_forward},
      {{BrowserKey::letter_f, C}, BrowserAction::find_in_page},
      {{BrowserKey::letter_p, C}, BrowserAction::print},
      {{BrowserKey::escape}, BrowserAction::stop_loading},
      // Without their modifier, or with one more, the keys belong to the page.
      {{BrowserKey::letter_r}, std::nullopt},
      {{BrowserKey::letter_r, C, false, C}, std::nullopt},
      {{BrowserKey::letter_f}, std::nullopt},
      {{BrowserKey::letter_f, C, C}, std::nullopt},
      {{BrowserKey::letter_p, false, false, C}, std::nullopt},
      {{BrowserKey::left}, std::nullopt},
      {{BrowserKey::left, C}, std::nullopt},
      {{BrowserKey::right, false, C, C}, std::nullopt},
      {{BrowserKey::escape, false, C}, std::nullopt},
      {{BrowserKey::f5, false, false, C}, std::nullopt},
      {{BrowserKey::other}, std::nullopt},
      {{BrowserKey::other, C}, std::nullopt},
  };
  // The failure message prints the key as its enum's integer and every modifier flag, so a failing
  // row can be told apart from others that share a key.
  for (const auto& c : cases) {
    EXPECT_EQ(detail::browser_action_for(c.press), c.action)
        << "key " << static_cast<int>(c.press.key) << " ctrl " << c.press.control << " shift "
        << c.press.shift << " alt " << c.press.alt;
  }
}

// Pointer buttons go through a separate browser_action_for overload. Only the back and forward
// side buttons map, and any other button yields nullopt so the page keeps the click.
TEST(BrowserKeys, TheMouseSideButtonsGoThroughHistory) {
  EXPECT_EQ(detail::browser_action_for(PointerButton::back), BrowserAction::go_back);
  EXPECT_EQ(detail::browser_action_for(PointerButton::forward), BrowserAction::go_forward);
  EXPECT_EQ(detail::browser_action_for(PointerButton::other), std::nullopt);
}

// The rows trace the Russian plural rule through match_count_text. 1, 21 and 101 take the singular
// form. 2, 4, 22 and 1002 take the few-form. 5, 11 to 14, 100 and 111 take the many-form, because
// a teen overrides its last digit (111 ends in 1 but is many). Zero gets a separate not-found text
// with no number.
TEST(FindBarText, CountsMatchesInRussian) {
  const struct {
    unsigned count;
    const char* text;
  } cases[] = {
      {0, "Не найдено"},       {1, "1 совпадение"},       {2, "2 совпадения"},
      {4, "4 совпадения"},     {5, "5 совпадений"},       {11, "11 совпадений"},
      {12, "12 совпадений"},   {14, "14 совпадений"},     {21, "21 совпадение"},
      {22, "22 совпадения"},   {100, "100 совпадений"},   {101, "101 совпадение"},
      {111, "111 совпадений"}, {1000, "1000 совпадений"}, {1002, "1002 совпадения"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::match_count_text(c.count), c.text) << c.count;
  }
}

// may_load_in_window refuses the file scheme in every spelling tried: upper case, with a host,
// with a single slash, and behind a leading space. It also refuses an empty string and text that
// is no address. The http, https, about and data schemes are allowed.
TEST(WindowNavigation, NeverLoadsALocalFile) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://veskaro.ru/", true},
      {"https://outside.example/page", true},
      {"http://veskaro.ru/", true},
      {"about:blank", true},
      {"data:text/html,hi", true},
      {"file:///home/user/page.html", false},
      {"FILE:///etc/passwd", false},
      {"file://host/share/page.html", false},
      {" file:///tmp/x.html", false},
      {"file:/tmp/x.html", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::may_load_in_window(c.address), c.allowed) << c.address;
  }
}

// From the rows: encodings and @modifiers are cut, so "ru_RU.UTF-8" gives ru_RU and "sr_RS@latin"
// gives sr_RS. Duplicates, bare languages and "C" drop out. Names not shaped as lower-case
// language plus two-letter upper-case region are dropped too (xx_yy, e_ES, ru_RUS), while the
// three-letter ast_ES stays. ru_RU and en_US are then appended unless already present. Example:
// {en_GB, en, ru_UA, C} becomes en_GB, ru_UA, ru_RU, en_US.
TEST(SpellingLanguages, TheUsersLanguagesFirstThenRussianAndEnglish) {
  using Names = std::vector<std::string>;
  const struct {
    Names user;
    Names languages;
  } cases[] = {
      {{"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"}, {"ru_RU", "en_US"}},
      {{"C.UTF-8", "C"}, {"ru_RU", "en_US"}},
      {{"de_DE.UTF-8", "de_DE", "de", "C"}, {"de_DE", "ru_RU", "en_US"}},
      {{"en_GB", "en", "ru_UA", "C"}, {"en_GB", "ru_UA", "ru_RU", "en_US"}},
      {{"en_US", "ru_RU"}, {"en_US", "ru_RU"}},
      {{"sr_RS@latin", "sr_RS", "sr"}, {"sr_RS", "ru_RU", "en_US"}},
      {{"ast_ES", "xx_yy", "X_YY", "e_ES", "ru_RUS"}, {"ast_ES", "ru_RU", "en_US"}},
      {{}, {"ru_RU", "en_US"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::spell_checking_languages(c.user), c.languages);
  }
}

}  // namespace

namespace {

// prefers_russian judges only the first name, whose language part must be exactly "ru" before any
// region, encoding or @modifier. So "rue_UA" and "run" fail, and "en_US" followed by "ru_RU" fails
// too. An empty list is not Russian.
TEST(ContextMenuText, RussianOnlyWhenTheUsersFirstLanguageIsRussian) {
  using Names = std::vector<std::string>;
  const struct {
    Names user;
    bool russian;
  } cases[] = {
      {{"ru_RU.UTF-8", "ru_RU", "ru", "C"}, true},
      {{"ru", "C"}, true},
      {{"ru@petr1708"}, true},
      {{"ru.UTF-8"}, true},
      {{"C.UTF-8", "C"}, false},
      {{"en_US", "ru_RU"}, false},
      {{"rue_UA"}, false},
      {{"run"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // The message shows the first name, or "(none)" for the empty row, so front() is never called
    // on an empty vector.
    EXPECT_EQ(veskaro::shell::detail::prefers_russian(c.user), c.russian)
        << (c.user.empty() ? "(none)" : c.user.front());
  }
  // One label from russian_context_menu_label is checked as well, so the Russian menu texts are
  // reached at least once.
  EXPECT_EQ(veskaro::shell::detail::russian_context_menu_label(
                veskaro::shell::detail::ContextMenuCommand::go_back),
            "Назад");
}

}  // namespace
