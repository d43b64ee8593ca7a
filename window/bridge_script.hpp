// The script every document in the window runs first: it keeps the site's own pages and sign-in
// pages inside the window and sends every other link to the system browser.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veskaro {

// The template exactly as stored in window/bridge_script.js (CR LF line ends included), embedded
// at build time. It holds the placeholders below, each once.
extern const std::string_view BRIDGE_SCRIPT;

inline constexpr std::string_view HOSTS_PLACEHOLDER = "__INTERNAL_HOSTS__";
inline constexpr std::string_view VERSION_PLACEHOLDER = "__VERSION__";
inline constexpr std::string_view OS_PLACEHOLDER = "__OS__";

// A JavaScript array literal of double-quoted strings, e.g. ["a.ru","b.ru"]: no spaces, and a
// backslash before every `"` or `\` inside a host.
[[nodiscard]] std::string render_host_array(std::span<const std::string_view> hosts);

// Replaces every occurrence of `placeholder`, scanning left to right without overlap; inserted
// text is never scanned again. An empty placeholder matches nothing.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view placeholder,
                                      std::string_view value);

// Fills the hosts first, then the version, then the OS name.
[[nodiscard]] std::string fill_bridge_template(std::string_view script_template,
                                               std::span<const std::string_view> hosts,
                                               std::string_view version, std::string_view os);

// BRIDGE_SCRIPT filled with INTERNAL_HOSTS, `version` and this build's OS_NAME.
[[nodiscard]] std::string build_bridge_script(std::string_view version);

}  // namespace veskaro
