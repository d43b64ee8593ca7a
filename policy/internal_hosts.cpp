/*
 * Classifies a URL as internal when its scheme is http or https and its serialized host exactly
 * equals an INTERNAL_HOSTS entry.
 */
#include "policy/internal_hosts.hpp"

#include <algorithm>

namespace veskaro {

namespace {

bool is_web_scheme(std::string_view scheme) noexcept {
  return scheme == "http" || scheme == "https";
}

}  // namespace

bool is_internal_url(const url::Url& url) noexcept {
  if (!is_web_scheme(url.scheme())) {
    return false;
  }
  const auto host = url.serialized_host();
  // A URL without a host is never internal, whatever its scheme.
  if (!host) {
    return false;
  }
  // string_view equality compares lengths before bytes.
  return std::ranges::find(INTERNAL_HOSTS, *host) != INTERNAL_HOSTS.end();
}

}  // namespace veskaro
