// The URL API's getters and setters by name, in the order the standard lists them. url-parse and
// the conformance tests both look attributes up here, so neither keeps a chain of its own.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace url::fields {

struct Getter {
  std::string_view name;
  std::string (*read)(const Url&);
};

struct Setter {
  std::string_view name;
  void (*write)(Url&, std::string_view);
};

inline constexpr std::array<Getter, 11> GETTERS = {{
    {"href", [](const Url& u) { return std::string(u.href()); }},
    {"origin", [](const Url& u) { return u.origin(); }},
    {"protocol", [](const Url& u) { return u.protocol(); }},
    {"username", [](const Url& u) { return std::string(u.username()); }},
    {"password", [](const Url& u) { return std::string(u.password()); }},
    {"host", [](const Url& u) { return u.host(); }},
    {"hostname", [](const Url& u) { return std::string(u.hostname()); }},
    {"port", [](const Url& u) { return u.port(); }},
    {"pathname", [](const Url& u) { return u.pathname(); }},
    {"search", [](const Url& u) { return u.search(); }},
    {"hash", [](const Url& u) { return u.hash(); }},
}};

inline constexpr std::array<Setter, 10> SETTERS = {{
    // A failed href setter leaves the URL as it was, as the API's does.
    {"href", [](Url& u, std::string_view v) { (void)u.set_href(v); }},
    {"protocol", [](Url& u, std::string_view v) { u.set_protocol(v); }},
    {"username", [](Url& u, std::string_view v) { u.set_username(v); }},
    {"password", [](Url& u, std::string_view v) { u.set_password(v); }},
    {"host", [](Url& u, std::string_view v) { u.set_host(v); }},
    {"hostname", [](Url& u, std::string_view v) { u.set_hostname(v); }},
    {"port", [](Url& u, std::string_view v) { u.set_port(v); }},
    {"pathname", [](Url& u, std::string_view v) { u.set_pathname(v); }},
    {"search", [](Url& u, std::string_view v) { u.set_search(v); }},
    {"hash", [](Url& u, std::string_view v) { u.set_hash(v); }},
}};

// The named getter or setter; nullptr for a name the API does not have.
[[nodiscard]] inline const Getter* find_getter(std::string_view name) {
  const auto* found = std::ranges::find(GETTERS, name, &Getter::name);
  return found != GETTERS.end() ? found : nullptr;
}
[[nodiscard]] inline const Setter* find_setter(std::string_view name) {
  const auto* found = std::ranges::find(SETTERS, name, &Setter::name);
  return found != SETTERS.end() ? found : nullptr;
}

}  // namespace url::fields
