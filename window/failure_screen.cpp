/*
 * Builds the self-contained HTML page the window shows when a page fails to load, and the Russian
 * reason line for each failure kind. failure_screen_html wraps fixed markup and CSS around the
 * caller's heading, reason and button label, each passed through html_text. It puts the button's
 * target into the inline script through script_string_literal, so no caller text goes into the
 * page raw. The background colour is the window's own constant, turned into CSS by css_rgb, so the
 * screen matches the window behind it.
 */
#include "window/failure_screen.hpp"

#include <array>
#include <cstdint>

#include "config/window_constants.hpp"

namespace veskaro {

namespace {

// Plain bytes go into the script literal as they are. script_string_literal escapes every other
// byte, among them both quote kinds, backslash, backtick, angle brackets and control characters.
bool is_plain(char c) noexcept {
  const auto byte = static_cast<std::uint8_t>(c);
  // Non-ASCII bytes are UTF-8 text and cannot end the literal or the element.
  constexpr std::uint8_t FIRST_NON_ASCII = 0x80;
  return byte >= FIRST_NON_ASCII || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         std::string_view(" ._~-:/?#[]@!$&()*+,;=%").find(c) != std::string_view::npos;
}

// Escapes &, <, > and the double quote one character at a time. Any other byte, including
// apostrophes and UTF-8 bytes, is copied unchanged.
std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// CSS numbers are written by hand: the locale's decimal separator never reaches a machine text.
std::string css_rgb(shell::Colour colour) {
  // A colour of 18, 18, 24 becomes "rgb(18,18,24)".
  return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
         std::to_string(colour.blue) + ")";
}

}  // namespace

std::string_view failure_reason_text(shell::LoadFailureReason reason) noexcept {
  using enum shell::LoadFailureReason;
  switch (reason) {
    case name_not_resolved:
      return "Адрес сайта не найден: похоже, нет подключения к интернету.";
    case connection:
      return "Не удалось подключиться к серверу.";
    case timeout:
      return "Сервер не ответил вовремя.";
    case tls:
      return "Защищённое соединение не установлено: сертификат сервера не прошёл проверку.";
    case server_error:
      return "Сервер временно не может ответить.";
    case web_process_ended:
      return "Процесс страницы завершился с ошибкой и после перезапуска завершился снова.";
    case other:
      break;
  }
  // Reached for other and for any value outside the listed cases.
  return "Страницу не удалось загрузить.";
}

std::string script_string_literal(std::string_view text) {
  constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  constexpr unsigned NIBBLE_BITS = 4;
  constexpr unsigned NIBBLE_MASK = 0xF;
  std::string out = "\"";
  for (const char c : text) {
    if (is_plain(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(c);
    out += "\\u00";
    out += HEX.at(byte >> NIBBLE_BITS);
    out += HEX.at(byte & NIBBLE_MASK);
  }
  out += '"';
  return out;
}

std::string failure_screen_html(const FailureScreenText& text, std::string_view button_target) {
  const auto background = css_rgb(MAIN_WINDOW_BACKGROUND);
  std::string html =
      "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
      // The screen loads nothing: its only script is the button's.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'\">"
      "<title>";
  // The heading serves both as the document title and as the visible h1.
  html += html_text(text.heading);
  html +=
      "</title><style>"
      "html,body{margin:0;height:100%;background:";
  html += background;
  html +=
      ";color:#e8e8f0;font-family:sans-serif}"
      "body{display:flex;align-items:center;justify-content:center}"
      "main{max-width:36em;padding:2em;text-align:center}"
      "h1{font-size:1.6em;font-weight:600;margin:0 0 .6em}"
      "p{font-size:1.05em;line-height:1.4;margin:0 0 1.6em;color:#b8b8c8}"
      "button{font:inherit;font-size:1em;padding:.6em 1.8em;border:0;border-radius:.4em;"
      "background:#3a5bd9;color:#fff;cursor:pointer}"
      "button:focus-visible{outline:2px solid #fff;outline-offset:2px}"
      "</style></head><body><main><h1>";
  html += html_text(text.heading);
  html += "</h1><p>";
  html += html_text(text.reason);
  html += "</p><button id=\"action\" type=\"button\" autofocus>";
  html += html_text(text.button);
  html +=
      "</button></main><script>document.getElementById(\"action\").addEventListener("
      "\"click\",()=>location.replace(";
  // The target is the only caller text placed inside the script, so it goes through the literal
  // encoder rather than html_text.
  html += script_string_literal(button_target);
  html += "));</script></body></html>";
  return html;
}

}  // namespace veskaro
