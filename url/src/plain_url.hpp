// The one-pass shortcut for the commonest URLs: an absolute http, https, ws or wss URL that the
// full parser would reproduce byte for byte (bar the '/' of an empty path).
#pragma once

#include <string_view>

#include "url/url.hpp"

namespace url {

class PlainUrlParser {
 public:
  // Fills `out`, a fresh Url, and returns true when `input` is such a URL; otherwise returns
  // false and leaves `out` alone, deciding nothing about the input (the full parser then takes
  // it).
  static bool parse(std::string_view input, Url& out) {
    // Every URL taken starts "http" or "ws": anything else leaves before any set-up.
    if (input.empty() || (input[0] != 'h' && input[0] != 'w'))
      return false;
    return parse_candidate(input, out);
  }

 private:
  static bool parse_candidate(std::string_view input, Url& out);
};

namespace detail {

// The basic URL parser without the shortcut (parse() minus its size and base checks): fills
// `out`, a fresh Url, and returns true, or returns false, with `out` half-built, when the input
// is no URL.
bool parse_without_shortcut(std::string_view input, const Url* base, Url& out);

}  // namespace detail

}  // namespace url
