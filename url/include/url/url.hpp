// WHATWG URL Standard parser and serializer.
//
// Failures are values: parse() returns std::nullopt where the standard says
// "failure". Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// A parsed URL record. All text is UTF-8; getters follow the standard's URL API.
class Url {
 public:
  // The serialized URL (the standard's "href").
  [[nodiscard]] std::string_view href() const noexcept { return href_; }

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
  [[nodiscard]] std::string_view scheme() const noexcept {
    return std::string_view(href_).substr(0, scheme_end_);
  }
  // The serialized host; absent when the URL has no host (an empty host is present and empty).
  [[nodiscard]] std::optional<std::string_view> serialized_host() const noexcept {
    if (!has_host_)
      return std::nullopt;
    return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
  }
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept {
    if (!has_port_)
      return std::nullopt;
    return port_;
  }
  // True when the path is a single opaque string (for example "mailto:x@example.com").
  [[nodiscard]] bool has_opaque_path() const noexcept { return has_opaque_path_; }

  // The URL API's setters, with the standard's setter steps: a value that does not fit leaves
  // the URL unchanged (set_href reports that by returning false).
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href() == b.href(); }

 private:
  friend class UrlBuilder;
  friend class PlainUrlParser;
  friend class UrlEditor;
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

  // Every component is a slice of href_, so the common getters are views and copying a
  // URL is one string copy. Layout:
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
  //   ["?" query] ["#" fragment]
  std::string href_;
  std::uint32_t scheme_end_ = 0;    // index of the ':' after the scheme
  std::uint32_t username_end_ = 0;  // username is [scheme_end_ + 3, username_end_)
  std::uint32_t password_end_ = 0;  // password is [username_end_ + 1, password_end_) if longer
  std::uint32_t host_begin_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t port_end_ = 0;  // end of ":port", or host_end_ without a port
  std::uint32_t path_begin_ = 0;
  std::uint32_t query_begin_ = NONE;     // index of '?'
  std::uint32_t fragment_begin_ = NONE;  // index of '#'
  std::uint16_t port_ = 0;
  std::uint8_t scheme_type_ = 0;  // see SchemeType in url.cpp
  bool has_port_ = false;
  bool has_host_ = false;
  bool has_opaque_path_ = false;
};

// The basic URL parser with no URL and no state override.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The standard's domain to ASCII ("domain parser"): UTS #46 ToASCII, nontransitional, with
// CheckBidi and CheckJoiners; be_strict also turns on CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength. When be_strict is false an all-ASCII domain is only lower-cased, and the
// result must be non-empty and free of forbidden domain code points. std::nullopt on failure.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// A serialized domain as a person reads it: every "xn--" label that is valid punycode and that
// ToASCII gives back unchanged is shown in Unicode; any other label stays as it is.
[[nodiscard]] std::string domain_to_unicode(std::string_view ascii_domain);

// How many characters of a domain a window shows at most (its registrable domain can make more).
inline constexpr std::size_t DISPLAYED_DOMAIN_MAX_CHARS = 48;

// A serialized domain for a person deciding whom to trust: a label is shown in Unicode only when
// it cannot pass for another name (one script, or a script mix people write; no look-alikes of
// Latin letters mixed in or making up a whole label), otherwise as punycode; and when the whole
// is longer than max_chars, labels go from the left ("…") but the registrable domain stays.
[[nodiscard]] std::string domain_for_display(std::string_view ascii_domain,
                                             std::size_t max_chars = DISPLAYED_DOMAIN_MAX_CHARS);

// The URL's origin for the same reader: "scheme://host[:port]" with the host as
// domain_for_display shows it; "scheme:" for a URL without a host.
[[nodiscard]] std::string origin_for_display(const Url& page);

}  // namespace url
