// The URL API's setters. Each takes the URL apart into the standard's components, runs the
// parser state its setter starts in (with the "state override" rules), and reassembles href.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"
#include "parts.hpp"
#include "text.hpp"
#include "url/url.hpp"

namespace url {
namespace {

using namespace detail;

// The setter's value as the parser sees it: a scalar value string without tabs and newlines.
std::string clean_value(std::string_view value, bool keep_tabs_and_newlines = false) {
  std::string out;
  out.reserve(value.size());
  // decode_utf8 turns ill-formed bytes into U+FFFD, so out is valid UTF-8. The username and
  // password setters keep tabs and newlines so that their encode set percent-encodes them.
  decode_utf8(value, [&](char32_t c) {
    if (keep_tabs_and_newlines || (c != '\t' && c != '\n' && c != '\r'))
      append_utf8(out, c);
  });
  return out;
}

// Leading ASCII digits as a port: nullopt when there are none or they exceed 65535.
std::optional<std::uint16_t> leading_port(std::string_view s) {
  // The range check after each digit keeps value below 655360. "8080abc" gives 8080, "70000" fails
  // at its fifth digit, and "abc" fails because i stays 0.
  std::size_t i = 0;
  std::uint32_t value = 0;
  for (; i < s.size() && is_ascii_digit(static_cast<unsigned char>(s[i])); ++i) {
    value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
    if (value > 0xFFFF)
      return std::nullopt;
  }
  if (i == 0)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// A URL as the standard's record of components, for the setters to edit.
class UrlEditor {
 public:
  // Copies each component out of href_ by the Url's offsets; without a host, username, password
  // and host stay empty.
  explicit UrlEditor(const Url& u)
      : scheme(u.scheme()), type(static_cast<SchemeType>(u.scheme_type_)), has_host(u.has_host_) {
    const std::string_view href = u.href_;
    if (has_host) {
      username = u.username();
      password = u.password();
      host = u.hostname();
    }
    if (u.has_port_)
      port = u.port_;
    opaque = u.has_opaque_path_;
    path = u.pathname();
    // The offsets point at '?' and '#' themselves, hence the +1. A query or fragment that is
    // present but empty stays an engaged optional holding "".
    if (u.query_begin_ != Url::NONE) {
      const std::size_t end = u.fragment_begin_ != Url::NONE ? u.fragment_begin_ : href.size();
      query.emplace(href.substr(u.query_begin_ + 1, end - u.query_begin_ - 1));
    }
    if (u.fragment_begin_ != Url::NONE)
      fragment.emplace(href.substr(u.fragment_begin_ + 1));
  }

  [[nodiscard]] bool special() const { return type != OTHER; }
  [[nodiscard]] bool includes_credentials() const { return !username.empty() || !password.empty(); }
  // No host, an empty host or a file scheme rules out username, password and port.
  [[nodiscard]] bool cannot_have_credentials_or_port() const {
    return !has_host || host.empty() || type == FILE;
  }

  // The URL serializer, recording the component offsets on the way.
  [[nodiscard]] Url assemble() const {
    // Writes scheme, ':', an optional "//" authority, then path, '?' query and '#' fragment,
    // recording each offset as it goes, so the offsets match href_.
    Url u;
    std::string& out = u.href_;
    out = scheme;
    u.scheme_end_ = static_cast<std::uint32_t>(out.size());
    u.scheme_type_ = type;
    out.push_back(':');
    u.has_host_ = has_host;
    if (has_host) {
      out += "//";
      out += username;
      // password_end_ moves only when a password is written; equal ends tell the password getter
      // there is none.
      u.username_end_ = u.password_end_ = static_cast<std::uint32_t>(out.size());
      if (!password.empty()) {
        out.push_back(':');
        out += password;
        u.password_end_ = static_cast<std::uint32_t>(out.size());
      }
      // The '@' comes only with some credential. An empty username with password "p" gives
      // "//:p@host".
      if (includes_credentials())
        out.push_back('@');
      u.host_begin_ = static_cast<std::uint32_t>(out.size());
      out += host;
      u.host_end_ = static_cast<std::uint32_t>(out.size());
      if (port) {
        out.push_back(':');
        append_number(out, *port);
        u.port_ = *port;
        u.has_port_ = true;
      }
    } else {
      // Without a host, every authority offset sits just after the ':'.
      u.username_end_ = u.password_end_ = u.host_begin_ = u.host_end_ =
          static_cast<std::uint32_t>(out.size());
    }
    u.port_end_ = static_cast<std::uint32_t>(out.size());
    // A host-less path such as "//x" would read back as a host. "/." in front keeps it a path, and
    // path_begin_ after it keeps pathname() as "//x".
    if (!has_host && !opaque && path.size() >= 2 && path[0] == '/' && path[1] == '/') {
      out += "/.";
    }
    u.has_opaque_path_ = opaque;
    u.path_begin_ = static_cast<std::uint32_t>(out.size());
    out += path;
    if (query) {
      u.query_begin_ = static_cast<std::uint32_t>(out.size());
      out.push_back('?');
      out += *query;
    }
    if (fragment) {
      u.fragment_begin_ = static_cast<std::uint32_t>(out.size());
      out.push_back('#');
      out += *fragment;
    }
    return u;
  }

  // The path start state and then the path state, both with a state override: '?' and '#'
  // are path code points here.
  void parse_path(std::string_view input) {
    std::size_t i = 0;
    // Path start: special URLs drop one leading '/' or '\\', others drop one '/'.
    if (special()) {
      if (!input.empty() && (input[0] == '/' || input[0] == '\\'))
        i = 1;
    } else if (!input.empty()) {
      if (input[0] == '/')
        i = 1;
    } else {
      // With a host, the path stays as set_pathname left it, which is cleared.
      if (!has_host)
        path = "/";
      return;
    }
    std::vector<std::string> segments;
    std::string buffer;
    for (;; ++i) {
      // Past the end, c is -1, so the last segment is closed by the same code as a slash.
      const int c = i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
      const bool slash = c == '/' || (c == '\\' && special());
      if (c != -1 && !slash) {
        const auto b = static_cast<unsigned char>(c);
        // '?' and '#' are in the path set, so under the state override they become %3F and %23
        // instead of starting a query or fragment.
        if (sets::PATH[b]) {
          append_percent_encoded_byte(buffer, b);
        } else {
          buffer.push_back(static_cast<char>(b));
        }
        continue;
      }
      // ".." drops the last segment unless that is a file URL's only segment and a normalized
      // drive letter. A final ".." or "." adds an empty segment: "a/b/.." gives {a, ""}, which is
      // "/a/".
      if (is_double_dot(buffer)) {
        const bool keep = type == FILE && segments.size() == 1 && segments[0].size() == 2 &&
                          is_windows_drive_letter(segments[0]) && segments[0][1] == ':';
        if (!keep && !segments.empty())
          segments.pop_back();
        if (!slash)
          segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash)
          segments.emplace_back();
      } else {
        // A file path's first segment that is a drive letter gets ':' as its second character.
        if (type == FILE && segments.empty() && is_windows_drive_letter(buffer))
          buffer[1] = ':';
        segments.push_back(buffer);
      }
      buffer.clear();
      if (c == -1)
        break;
    }
    // Each segment gets a leading '/', so no segments means an empty path.
    path.clear();
    for (const std::string& segment : segments) {
      path.push_back('/');
      path += segment;
    }
  }

  std::string scheme;
  SchemeType type;
  std::string username, password;
  bool has_host;
  std::string host;
  // nullopt means no port; the setters never keep the scheme's default port here.
  std::optional<std::uint16_t> port;
  bool opaque = false;
  std::string path;
  // nullopt means absent, which is distinct from present but empty.
  std::optional<std::string> query, fragment;
};

// On failure the URL is left unchanged. The value is parsed with no base.
bool Url::set_href(std::string_view value) {
  std::optional<Url> parsed = parse(value);
  if (!parsed)
    return false;
  *this = std::move(*parsed);
  return true;
}

void Url::set_protocol(std::string_view value) {
  const std::string input = clean_value(value);
  // Without a leading ASCII letter the setter does nothing.
  if (input.empty() || !is_ascii_alpha(static_cast<unsigned char>(input[0])))
    return;
  std::size_t end = 1;
  while (end < input.size() && is_scheme_code_point(static_cast<unsigned char>(input[end])))
    ++end;
  // The value is parsed with ":" appended, so the scheme may end at the value's end.
  if (end < input.size() && input[end] != ':')
    return;
  std::string scheme_text = input.substr(0, end);
  for (char& c : scheme_text)
    c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  UrlEditor e(*this);
  const SchemeType type = classify_scheme(scheme_text);
  // A change between special and non-special schemes is refused.
  if (e.special() != (type != OTHER))
    return;
  // file cannot take credentials or a port, and a file URL with an empty host cannot leave file.
  if ((e.includes_credentials() || e.port) && type == FILE)
    return;
  if (e.type == FILE && e.has_host && e.host.empty())
    return;
  e.scheme = scheme_text;
  e.type = type;
  if (e.port && *e.port == default_port(type))
    e.port.reset();
  *this = e.assemble();
}

void Url::set_username(std::string_view value) {
  UrlEditor e(*this);
  if (e.cannot_have_credentials_or_port())
    return;
  e.username.clear();
  // The value replaces the whole username; ':', '@' and '/' in it become percent escapes.
  append_encoded(e.username, clean_value(value, true), sets::USERINFO);
  *this = e.assemble();
}

void Url::set_password(std::string_view value) {
  UrlEditor e(*this);
  if (e.cannot_have_credentials_or_port())
    return;
  e.password.clear();
  append_encoded(e.password, clean_value(value, true), sets::USERINFO);
  *this = e.assemble();
}

namespace {

// The host state (or hostname state) with a state override, shared by two setters.
void set_host_state(Url& url, std::string_view value, bool hostname_only) {
  // A URL with an opaque path keeps its host.
  if (url.has_opaque_path())
    return;
  const std::string input = clean_value(value);
  UrlEditor e(url);
  // For file URLs no port is parsed. An empty buffer leaves an empty host.
  if (e.type == FILE) {
    // The file host state: the host runs to the first of / \ ? #.
    const std::size_t end = input.find_first_of("/\\?#");
    const std::string_view buffer = std::string_view(input).substr(0, end);
    std::string host;
    if (!buffer.empty()) {
      if (!parse_host(buffer, false, host))
        return;
      if (host == "localhost")
        host.clear();
    }
    e.has_host = true;
    e.host = host;
    url = e.assemble();
    return;
  }
  // The host ends at the first ':' outside brackets, so "[::1]:8080" keeps its colons in the host.
  // '/', '?', '#' and, when special, '\\' end it even inside brackets.
  std::size_t i = 0;
  bool inside_brackets = false;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c == ':' && !inside_brackets)
      break;
    if (c == '/' || c == '?' || c == '#' || (c == '\\' && e.special()))
      break;
    if (c == '[')
      inside_brackets = true;
    if (c == ']')
      inside_brackets = false;
  }
  const std::string_view buffer = std::string_view(input).substr(0, i);
  const bool port_follows = i < input.size() && input[i] == ':';
  if (port_follows) {
    // The hostname setter refuses a value with a port, and both setters refuse an empty host
    // before ':'.
    if (buffer.empty() || hostname_only)
      return;
  } else {
    if (e.special() && buffer.empty())
      return;
    // An empty host is also refused while credentials or a port exist.
    if (buffer.empty() && (e.includes_credentials() || e.port))
      return;
  }
  std::string host;
  if (!parse_host(buffer, !e.special(), host))
    return;
  e.has_host = true;
  e.host = host;
  if (port_follows) {
    // The port state with a state override: leading digits, if any, set the port. The host
    // stays set either way.
    if (const std::optional<std::uint16_t> port =
            leading_port(std::string_view(input).substr(i + 1))) {
      // If the digits after ':' are not a port, the port stays as it was: "h:abc" changes only the
      // host. A default port clears the port.
      e.port = *port == default_port(e.type) ? std::nullopt : port;
    }
  }
  url = e.assemble();
}

}  // namespace

void Url::set_host(std::string_view value) {
  set_host_state(*this, value, false);
}

void Url::set_hostname(std::string_view value) {
  set_host_state(*this, value, true);
}

void Url::set_port(std::string_view value) {
  UrlEditor e(*this);
  if (e.cannot_have_credentials_or_port())
    return;
  // An empty value removes the port. Otherwise only leading digits count: "8080/x" sets 8080,
  // while "x" or "70000" leaves the URL unchanged.
  if (value.empty()) {
    e.port.reset();
  } else {
    const std::optional<std::uint16_t> port = leading_port(clean_value(value));
    if (!port)
      return;
    e.port = *port == default_port(e.type) ? std::nullopt : port;
  }
  *this = e.assemble();
}

void Url::set_pathname(std::string_view value) {
  if (has_opaque_path_)
    return;
  UrlEditor e(*this);
  // Clearing first makes parse_path rebuild the path from scratch.
  e.path.clear();
  e.parse_path(clean_value(value));
  *this = e.assemble();
}

void Url::set_search(std::string_view value) {
  UrlEditor e(*this);
  // An empty value removes the '?' from href. A value of just "?" keeps it, with an empty query.
  if (value.empty()) {
    e.query.reset();
  } else {
    if (value.front() == '?')
      value.remove_prefix(1);
    e.query.emplace();
    // Special URLs also encode the single quote.
    append_encoded(*e.query, clean_value(value), e.special() ? sets::SPECIAL_QUERY : sets::QUERY);
  }
  *this = e.assemble();
}

void Url::set_hash(std::string_view value) {
  UrlEditor e(*this);
  // An empty value removes the '#' from href. A value of just "#" keeps it, with an empty
  // fragment.
  if (value.empty()) {
    e.fragment.reset();
  } else {
    if (value.front() == '#')
      value.remove_prefix(1);
    e.fragment.emplace();
    append_encoded(*e.fragment, clean_value(value), sets::FRAGMENT);
  }
  *this = e.assemble();
}

}  // namespace url
