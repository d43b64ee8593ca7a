// WHATWG URL Standard parser and serializer.
//
// Failures are values: parse() returns std::nullopt where the standard says
// "failure". Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// A parsed URL record. All text is UTF-8; getters follow the standard's URL API.
class Url {
 public:
  // The serialized URL (the standard's "href").
  [[nodiscard]] std::string_view href() const noexcept;

  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::string protocol() const;  // scheme followed by ":"
  [[nodiscard]] std::string_view username() const noexcept;
  [[nodiscard]] std::string_view password() const noexcept;
  [[nodiscard]] std::string host() const;  // host and ":port" when a port is set
  [[nodiscard]] std::string_view hostname() const noexcept;
  [[nodiscard]] std::string port() const;
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;
  [[nodiscard]] std::string hash() const;

  // The scheme as parsed (ASCII lower case, no trailing colon).
  [[nodiscard]] std::string_view scheme() const noexcept;
  // The serialized host; absent when the URL has no host (an empty host is present and empty).
  [[nodiscard]] std::optional<std::string_view> serialized_host() const noexcept;
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href() == b.href(); }

  // Implementation-defined representation follows (owned by the url library).
 private:
  friend class UrlBuilder;
  std::string href_;
  // Component boundaries inside href_; see url.cpp.
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0;
  std::uint32_t query_begin_ = 0;     // index of '?' or npos-like end
  std::uint32_t fragment_begin_ = 0;  // index of '#' or end
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool has_opaque_path_ = false;
};

// The basic URL parser with no URL and no state override.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The standard's "domain to ASCII" (UTS #46 with the standard's flags).
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace url
