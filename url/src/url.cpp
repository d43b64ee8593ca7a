#include "url/url.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host.hpp"
#include "parts.hpp"
#include "plain_url.hpp"
#include "text.hpp"

namespace url {
namespace {

using detail::is_ascii_alpha;
using detail::is_ascii_digit;

using detail::append_number;
using detail::classify_scheme;
using detail::default_port;
using detail::is_double_dot;
using detail::is_scheme_code_point;
using detail::is_single_dot;
using detail::is_windows_drive_letter;
using detail::SchemeType;
using detail::starts_with_windows_drive_letter;
using enum detail::SchemeType;

// Per-byte flags for the scanning loops, so each byte costs one table load.
enum : std::uint8_t {
  STOP = 1,       // '/', '?', '#': ends an authority or a path segment
  BACKSLASH = 2,  // '\\': ends them too in special URLs
  ENCODE = 4,     // in the path percent-encode set
  AT = 8,         // '@'
};

constexpr std::array<std::uint8_t, 256> make_byte_flags() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (detail::sets::PATH[b])
      t[b] |= ENCODE;
  }
  // '?' and '#' end a segment before they could need encoding there.
  t['/'] = STOP;
  t['?'] = STOP;
  t['#'] = STOP;
  t['\\'] |= BACKSLASH;
  t['@'] |= AT;
  return t;
}
constexpr std::array<std::uint8_t, 256> BYTE_FLAGS = make_byte_flags();

// Per byte of a path, for the plain-path check.
enum : std::uint8_t {
  PATH_END = 1,        // '?' or '#'
  PATH_SLOW = 2,       // needs percent-encoding
  PATH_BACKSLASH = 4,  // '\\', a separator in special URLs
  PATH_LOOK = 8,       // '.' or '%': may start a dot segment
};

constexpr std::array<std::uint8_t, 256> make_path_bytes() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (detail::sets::PATH[b])
      t[b] = PATH_SLOW;
  }
  t['?'] = PATH_END;
  t['#'] = PATH_END;
  t['\\'] = PATH_BACKSLASH;
  t['.'] = PATH_LOOK;
  t['%'] = PATH_LOOK;
  return t;
}
constexpr std::array<std::uint8_t, 256> PATH_BYTES = make_path_bytes();

constexpr std::size_t MAX_INPUT_SIZE = std::size_t{1} << 28;  // 256 MiB

// True when s has a byte below 0x20 or above 0x7F, tested eight bytes at a time.
bool has_control_or_non_ascii(std::string_view s) noexcept {
  constexpr std::uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
  std::size_t i = 0;
  std::uint64_t flags = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    flags |= (w | ((w - 0x20 * ONES) & ~w)) & HIGH;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    flags |= (c < 0x20 || c >= 0x80);
  }
  return flags != 0;
}

}  // namespace

// The basic URL parser's state machine, writing the serialization straight into href_.
class UrlBuilder {
 public:
  // Builds into `target`, a fresh Url, so that the result needs no move afterwards.
  UrlBuilder(std::string_view input, const Url* base, Url& target)
      : in_(input), base_(base), url_(target) {
    out_.reserve(input.size() + 16);
  }
  // A copy would write into the same target.
  UrlBuilder(const UrlBuilder&) = delete;
  UrlBuilder& operator=(const UrlBuilder&) = delete;
  ~UrlBuilder() = default;

  // False when the input is not a URL, leaving the target half-built.
  bool run();

 private:
  enum class State {
    scheme_start,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,  // with the host and port states
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
    done,
  };

  [[nodiscard]] int at(std::size_t i) const noexcept {
    return i < in_.size() ? static_cast<unsigned char>(in_[i]) : -1;
  }
  [[nodiscard]] bool special() const noexcept { return url_.scheme_type_ != OTHER; }
  // '/' always ends a path segment; '\' does too in special URLs.
  [[nodiscard]] bool is_slash(int c) const noexcept { return c == '/' || (c == '\\' && special()); }

  void set_scheme_from_base() {
    out_.assign(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_type_ = base_->scheme_type_;
  }
  void begin_host() {
    out_ += "//";
    url_.has_host_ = true;
    url_.username_end_ = url_.password_end_ = url_.host_begin_ =
        static_cast<std::uint32_t>(out_.size());
  }
  void end_host() {
    url_.host_end_ = url_.port_end_ = url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
  }
  // Copies base's username, password, host and port (the scheme is already the same, so the
  // offsets carry over unchanged).
  void copy_base_authority() {
    url_.has_host_ = base_->has_host_;
    if (base_->has_host_) {
      out_.append(base_->href_, out_.size(), base_->port_end_ - out_.size());
      url_.username_end_ = base_->username_end_;
      url_.password_end_ = base_->password_end_;
      url_.host_begin_ = base_->host_begin_;
      url_.host_end_ = base_->host_end_;
      url_.port_end_ = base_->port_end_;
      url_.port_ = base_->port_;
      url_.has_port_ = base_->has_port_;
    }
    url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
  }
  [[nodiscard]] std::size_t base_path_end() const noexcept {
    if (base_->query_begin_ != Url::NONE)
      return base_->query_begin_;
    if (base_->fragment_begin_ != Url::NONE)
      return base_->fragment_begin_;
    return base_->href_.size();
  }
  void copy_base_path() {
    url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
    out_.append(base_->href_, base_->path_begin_, base_path_end() - base_->path_begin_);
  }
  void copy_base_query() {
    if (base_->query_begin_ == Url::NONE)
      return;
    url_.query_begin_ = static_cast<std::uint32_t>(out_.size());
    const std::size_t end =
        base_->fragment_begin_ != Url::NONE ? base_->fragment_begin_ : base_->href_.size();
    out_.append(base_->href_, base_->query_begin_, end - base_->query_begin_);
  }
  [[nodiscard]] bool base_is_file() const noexcept {
    return base_ != nullptr && base_->scheme_type_ == FILE;
  }
  // base's first path segment when it is a normalized Windows drive letter ("/C:"), else empty.
  [[nodiscard]] std::string_view base_drive_letter() const noexcept {
    const std::string_view path(base_->href_.data() + base_->path_begin_,
                                base_path_end() - base_->path_begin_);
    if (path.size() >= 3 && path[0] == '/' && is_ascii_alpha(static_cast<unsigned char>(path[1])) &&
        path[2] == ':' && (path.size() == 3 || path[3] == '/')) {
      return path.substr(0, 3);
    }
    return {};
  }

  void shorten_path(std::size_t path_end) {
    const std::size_t begin = url_.path_begin_;
    if (url_.scheme_type_ == FILE && path_end - begin == 3 && out_[begin] == '/' &&
        is_ascii_alpha(static_cast<unsigned char>(out_[begin + 1])) && out_[begin + 2] == ':') {
      return;
    }
    const std::size_t slash = out_.rfind('/', path_end == begin ? begin : path_end - 1);
    if (slash != std::string::npos && slash >= begin && path_end > begin)
      out_.resize(slash);
  }

  void start_query() {
    url_.query_begin_ = static_cast<std::uint32_t>(out_.size());
    out_.push_back('?');
  }
  void start_fragment() {
    url_.fragment_begin_ = static_cast<std::uint32_t>(out_.size());
    out_.push_back('#');
  }

  // With the base's path copied: '?' starts a query of its own, '#' keeps the base's query and
  // starts the fragment, and the end of input keeps the base's query. False for anything else.
  bool continue_after_base_path(int c, std::size_t& p, State& state) {
    if (c == '?') {
      start_query();
      ++p;
      state = State::query;
      return true;
    }
    if (c == '#' || c == -1) {
      copy_base_query();
      if (c == '#') {
        start_fragment();
        ++p;
      }
      state = c == '#' ? State::fragment : State::done;
      return true;
    }
    return false;
  }

  // At the end of a path: '?' starts the query, '#' the fragment, anything else ends the URL.
  void continue_after_path(std::size_t& p, State& state) {
    const int c = at(p);
    if (c == '?' || c == '#') {
      c == '?' ? start_query() : start_fragment();
      ++p;
      state = c == '?' ? State::query : State::fragment;
    } else {
      state = State::done;
    }
  }

  bool run_authority(std::size_t& p);
  bool set_port(std::string_view digits);
  bool run_file_host(std::size_t& p, State& state);
  void run_path(std::size_t& p, State& state, bool segment_open);
  bool copy_plain_path(std::size_t& p);
  void run_opaque_path(std::size_t& p, State& state);
  void run_query(std::size_t& p, State& state);
  void run_fragment(std::size_t p);
  void finish();

  std::string_view in_;
  const Url* base_;
  Url& url_;
  std::string& out_ = url_.href_;
};

// The authority, host and port states in one pass: the authority ends at the first '/', '?',
// '#' (or '\' in special URLs), the credentials at its last '@', and the host at the first ':'
// outside brackets.
bool UrlBuilder::run_authority(std::size_t& p) {
  begin_host();
  const std::uint8_t mask = special() ? (STOP | BACKSLASH | AT) : (STOP | AT);
  const std::size_t n = in_.size();
  std::size_t end = p;
  std::size_t last_at = std::string_view::npos;
  for (;;) {
    while (end < n && !(BYTE_FLAGS[static_cast<unsigned char>(in_[end])] & mask))
      ++end;
    if (end < n && in_[end] == '@') {
      last_at = end++;
      continue;
    }
    break;
  }
  if (last_at != std::string_view::npos) {
    if (last_at + 1 == end)
      return false;  // credentials without a host
    // Every '@' but the last belongs to the credentials (and is encoded); the first ':' splits
    // username from password.
    const std::string_view userinfo = in_.substr(p, last_at - p);
    const std::size_t colon = userinfo.find(':');
    const std::size_t start = out_.size();
    detail::append_encoded(out_, userinfo.substr(0, colon), detail::sets::USERINFO);
    url_.username_end_ = url_.password_end_ = static_cast<std::uint32_t>(out_.size());
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
      out_.push_back(':');
      detail::append_encoded(out_, userinfo.substr(colon + 1), detail::sets::USERINFO);
      url_.password_end_ = static_cast<std::uint32_t>(out_.size());
    }
    if (out_.size() > start)
      out_.push_back('@');
    url_.host_begin_ = static_cast<std::uint32_t>(out_.size());
    p = last_at + 1;
  }

  const std::string_view authority = in_.substr(p, end - p);
  std::size_t colon = authority.find(':');
  if (colon != std::string_view::npos && authority.find('[') < colon) {
    bool inside_brackets = false;
    for (colon = 0; colon < authority.size(); ++colon) {
      const char c = authority[colon];
      if (c == ':' && !inside_brackets)
        break;
      if (c == '[')
        inside_brackets = true;
      if (c == ']')
        inside_brackets = false;
    }
    if (colon == authority.size())
      colon = std::string_view::npos;
  }
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() && (colon != std::string_view::npos || special()))
    return false;
  if (!detail::parse_host(host, !special(), out_))
    return false;
  end_host();
  if (colon != std::string_view::npos && !set_port(authority.substr(colon + 1)))
    return false;
  p = end;
  return true;
}

bool UrlBuilder::set_port(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(static_cast<unsigned char>(c)))
      return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF)
      return false;
  }
  if (!digits.empty() && static_cast<int>(value) != default_port(url_.scheme_type_)) {
    out_.push_back(':');
    append_number(out_, value);
    url_.port_ = static_cast<std::uint16_t>(value);
    url_.has_port_ = true;
  }
  url_.port_end_ = url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
  return true;
}

bool UrlBuilder::run_file_host(std::size_t& p, State& state) {
  const std::size_t start = p;
  while (p < in_.size()) {
    const char c = in_[p];
    if (c == '/' || c == '\\' || c == '?' || c == '#')
      break;
    ++p;
  }
  const std::string_view buffer = in_.substr(start, p - start);
  if (is_windows_drive_letter(buffer)) {
    // Not a host after all: the drive letter opens the path.
    end_host();
    out_.push_back('/');
    out_.append(buffer);
    state = State::path;
    return true;
  }
  if (!buffer.empty()) {
    if (!detail::parse_host(buffer, false, out_))
      return false;
    if (std::string_view(out_).substr(url_.host_begin_) == "localhost") {
      out_.resize(url_.host_begin_);
    }
  }
  end_host();
  state = State::path_start;
  return true;
}

// Most paths need no encoding and have no dot segments: then the rest of the path, up to '?'
// or '#', is copied in one go. Returns false (copying nothing) when the full path state is needed.
bool UrlBuilder::copy_plain_path(std::size_t& p) {
  const std::uint8_t slow = special() ? PATH_SLOW | PATH_BACKSLASH : PATH_SLOW;
  const std::size_t n = in_.size();
  std::size_t q = p;
  unsigned char prev = '/';
  for (; q < n; ++q) {
    const auto c = static_cast<unsigned char>(in_[q]);
    const std::uint8_t f = PATH_BYTES[c];
    if (f == 0) {
      prev = c;
      continue;
    }
    if (f & PATH_END)
      break;
    if (f & slow)
      return false;
    // A segment that starts with '.' or "%2e" may be a dot segment.
    if (c == '.' && prev == '/')
      return false;
    if (c == '%' && q + 2 < n && in_[q + 1] == '2' && (in_[q + 2] | 0x20) == 'e')
      return false;
    prev = c;
  }
  out_.push_back('/');
  out_.append(in_.data() + p, q - p);
  p = q;
  return true;
}

// The path state. With segment_open, a segment is already in progress (the file host state's
// drive letter); otherwise a new segment starts at p.
void UrlBuilder::run_path(std::size_t& pointer, State& state, bool segment_open) {
  std::size_t p = pointer;  // a local keeps the scanning loop in registers
  if (!segment_open && url_.scheme_type_ != FILE && copy_plain_path(p)) {
    pointer = p;
    continue_after_path(pointer, state);
    return;
  }
  std::size_t segment = segment_open ? out_.rfind('/') : out_.size();
  if (!segment_open)
    out_.push_back('/');
  const bool is_special = special();
  const std::uint8_t mask = is_special ? (STOP | BACKSLASH | ENCODE) : (STOP | ENCODE);
  for (;;) {
    const std::size_t n = in_.size();
    for (;;) {
      const std::size_t run = p;
      while (p < n && !(BYTE_FLAGS[static_cast<unsigned char>(in_[p])] & mask))
        ++p;
      out_.append(in_.data() + run, p - run);
      if (p == n || !(BYTE_FLAGS[static_cast<unsigned char>(in_[p])] & ENCODE))
        break;
      detail::append_percent_encoded_byte(out_, static_cast<unsigned char>(in_[p++]));
    }
    const int c = at(p);
    const bool slash = c == '/' || (c == '\\' && is_special);
    const std::string_view text(out_.data() + segment + 1, out_.size() - segment - 1);
    if (is_double_dot(text)) {
      out_.resize(segment);
      shorten_path(segment);
      if (!slash)
        out_.push_back('/');
    } else if (is_single_dot(text)) {
      out_.resize(segment);
      if (!slash)
        out_.push_back('/');
    } else if (url_.scheme_type_ == FILE && segment == url_.path_begin_ &&
               is_windows_drive_letter(text)) {
      out_[segment + 2] = ':';
    }
    if (slash) {
      ++p;
      segment = out_.size();
      out_.push_back('/');
      continue;
    }
    continue_after_path(p, state);
    pointer = p;
    return;
  }
}

void UrlBuilder::run_opaque_path(std::size_t& p, State& state) {
  url_.has_opaque_path_ = true;
  url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
  std::size_t run = p;
  for (; p < in_.size(); ++p) {
    const auto c = static_cast<unsigned char>(in_[p]);
    if (c == '?' || c == '#')
      break;
    if (c == ' ') {
      // A space just before the query or fragment would be lost to trimming on a reparse.
      const int next = at(p + 1);
      if (next == '?' || next == '#') {
        out_.append(in_.data() + run, p - run);
        out_ += "%20";
        run = p + 1;
      }
    } else if (detail::sets::C0_CONTROL[c]) {
      out_.append(in_.data() + run, p - run);
      detail::append_percent_encoded_byte(out_, c);
      run = p + 1;
    }
  }
  out_.append(in_.data() + run, p - run);
  continue_after_path(p, state);
}

void UrlBuilder::run_query(std::size_t& p, State& state) {
  const std::size_t hash = in_.find('#', p);
  const std::size_t end = hash == std::string_view::npos ? in_.size() : hash;
  detail::append_encoded(out_, in_.substr(p, end - p),
                         special() ? detail::sets::SPECIAL_QUERY : detail::sets::QUERY);
  p = end;
  if (hash != std::string_view::npos) {
    start_fragment();
    ++p;
    state = State::fragment;
  } else {
    state = State::done;
  }
}

void UrlBuilder::run_fragment(std::size_t p) {
  detail::append_encoded(out_, in_.substr(p), detail::sets::FRAGMENT);
}

void UrlBuilder::finish() {
  // A host-less path that starts with an empty segment would read back as a host: "/." guards
  // it in the serialization (the pathname getter skips it).
  if (!url_.has_host_ && !url_.has_opaque_path_ && out_.size() >= url_.path_begin_ + 2u &&
      out_[url_.path_begin_] == '/' && out_[url_.path_begin_ + 1] == '/') {
    out_.insert(url_.path_begin_, "/.");
    url_.path_begin_ += 2;
    if (url_.query_begin_ != Url::NONE)
      url_.query_begin_ += 2;
    if (url_.fragment_begin_ != Url::NONE)
      url_.fragment_begin_ += 2;
  }
  if (!url_.has_host_) {
    url_.username_end_ = url_.password_end_ = url_.host_begin_ = url_.host_end_ = url_.port_end_ =
        url_.scheme_end_ + 1;
  }
}

bool UrlBuilder::run() {
  std::size_t p = 0;
  State state = State::scheme_start;
  for (;;) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start: {
        std::size_t end = 0;
        if (c != -1 && is_ascii_alpha(static_cast<unsigned char>(c))) {
          end = 1;
          while (end < in_.size() && is_scheme_code_point(static_cast<unsigned char>(in_[end]))) {
            ++end;
          }
        }
        if (end == 0 || at(end) != ':') {
          state = State::no_scheme;
          break;
        }
        // Scheme code points other than letters already have bit 0x20 set, so OR-ing it in
        // lower-cases the whole scheme.
        out_.append(in_.data(), end);
        for (char& ch : out_)
          ch = static_cast<char>(ch | 0x20);
        url_.scheme_end_ = static_cast<std::uint32_t>(end);
        if (end <= 5) {
          std::uint64_t word = 0;
          std::memcpy(&word, in_.data(), end);
          word |= 0x2020202020ull & ((std::uint64_t{1} << (8 * end)) - 1);
          url_.scheme_type_ = classify_scheme(word, end);
        } else {
          url_.scheme_type_ = OTHER;
        }
        out_.push_back(':');
        p = end + 1;
        if (url_.scheme_type_ == FILE) {
          state = State::file;
        } else if (special() && base_ != nullptr && base_->scheme_type_ == url_.scheme_type_) {
          state = State::special_relative_or_authority;
        } else if (special()) {
          state = State::special_authority_slashes;
        } else if (at(p) == '/') {
          state = State::path_or_authority;
          ++p;
        } else {
          state = State::opaque_path;
        }
        break;
      }
      case State::no_scheme:
        if (base_ == nullptr || (base_->has_opaque_path_ && c != '#'))
          return false;
        if (base_->has_opaque_path_) {
          // Same URL as the base, with this fragment.
          const std::size_t end =
              base_->fragment_begin_ != Url::NONE ? base_->fragment_begin_ : base_->href_.size();
          out_.assign(base_->href_, 0, end);
          url_.scheme_end_ = base_->scheme_end_;
          url_.scheme_type_ = base_->scheme_type_;
          url_.has_opaque_path_ = true;
          url_.path_begin_ = base_->path_begin_;
          url_.query_begin_ = base_->query_begin_;
          start_fragment();
          ++p;
          state = State::fragment;
        } else {
          state = base_->scheme_type_ == FILE ? State::file : State::relative;
        }
        break;
      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          p += 2;
          state = State::special_authority_ignore_slashes;
        } else {
          state = State::relative;
        }
        break;
      case State::path_or_authority:
        if (c == '/') {
          ++p;
          state = State::authority;
        } else {
          url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
          state = State::path;
        }
        break;
      case State::relative:
        set_scheme_from_base();
        if (is_slash(c)) {
          ++p;
          state = State::relative_slash;
          break;
        }
        copy_base_authority();
        copy_base_path();
        if (!continue_after_base_path(c, p, state)) {
          shorten_path(out_.size());
          run_path(p, state, false);
        }
        break;
      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          ++p;
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          ++p;
          state = State::authority;
        } else {
          copy_base_authority();
          state = State::path;
        }
        break;
      case State::special_authority_slashes:
        if (c == '/' && at(p + 1) == '/')
          p += 2;
        state = State::special_authority_ignore_slashes;
        break;
      case State::special_authority_ignore_slashes:
        while (at(p) == '/' || at(p) == '\\')
          ++p;
        state = State::authority;
        break;
      case State::authority:
        if (!run_authority(p))
          return false;
        state = State::path_start;
        break;
      case State::file:
        out_.assign("file:");
        url_.scheme_end_ = 4;
        url_.scheme_type_ = FILE;
        begin_host();
        end_host();
        if (c == '/' || c == '\\') {
          ++p;
          state = State::file_slash;
        } else if (base_is_file()) {
          out_.append(base_->href_, base_->host_begin_, base_->host_end_ - base_->host_begin_);
          end_host();
          copy_base_path();
          if (!continue_after_base_path(c, p, state)) {
            if (!starts_with_windows_drive_letter(in_.substr(p))) {
              shorten_path(out_.size());
            } else {
              out_.resize(url_.path_begin_);
            }
            state = State::path;
          }
        } else {
          state = State::path;
        }
        break;
      case State::file_slash:
        if (c == '/' || c == '\\') {
          ++p;
          state = State::file_host;
        } else {
          if (base_is_file()) {
            out_.append(base_->href_, base_->host_begin_, base_->host_end_ - base_->host_begin_);
            end_host();
            if (!starts_with_windows_drive_letter(in_.substr(p)))
              out_ += base_drive_letter();
          }
          state = State::path;
        }
        break;
      case State::file_host:
        if (!run_file_host(p, state))
          return false;
        if (state == State::path) {
          run_path(p, state, true);
        }
        break;
      case State::path_start:
        url_.path_begin_ = static_cast<std::uint32_t>(out_.size());
        if (special()) {
          if (c == '/' || c == '\\')
            ++p;
          state = State::path;
        } else if (c == '?') {
          start_query();
          ++p;
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          ++p;
          state = State::fragment;
        } else if (c != -1) {
          if (c == '/')
            ++p;
          state = State::path;
        } else {
          state = State::done;
        }
        break;
      case State::path:
        run_path(p, state, false);
        break;
      case State::opaque_path:
        run_opaque_path(p, state);
        break;
      case State::query:
        run_query(p, state);
        break;
      case State::fragment:
        run_fragment(p);
        state = State::done;
        break;
      case State::done:
        finish();
        return true;
    }
  }
}

namespace detail {

bool parse_without_shortcut(std::string_view input, const Url* base, Url& out) {
  // Strip leading and trailing C0 controls and spaces.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20)
    --end;
  input = input.substr(begin, end - begin);

  // Tabs and newlines go; invalid UTF-8 becomes U+FFFD, since the parser works on scalar
  // values. Both are rare, so the common case makes no copy.
  bool clean = true;
  if (has_control_or_non_ascii(input)) {
    for (unsigned char c : input) {
      if (c == '\t' || c == '\n' || c == '\r')
        clean = false;
    }
    if (clean && detail::valid_utf8_prefix(input) != input.size())
      clean = false;
  }
  if (clean)
    return UrlBuilder(input, base, out).run();

  std::string cleaned;
  cleaned.reserve(input.size() + 8);
  detail::decode_utf8(input, [&](char32_t c) {
    if (c != '\t' && c != '\n' && c != '\r')
      detail::append_utf8(cleaned, c);
  });
  return UrlBuilder(cleaned, base, out).run();
}

}  // namespace detail

std::optional<Url> parse(std::string_view input, const Url* base) {
  // One result object that both parsers build in place, returned by every path so that it is
  // the caller's (no move of the finished URL).
  // (Built from a constructed Url: default-constructing the optional costs a block clear.)
  std::optional<Url> result(std::in_place);
  // Offsets are 32-bit and percent-encoding can triple the input, so refuse absurd sizes. A
  // default-constructed Url is not a URL record and cannot serve as a base. The shortcut takes
  // only absolute URLs, whose meaning does not depend on any base.
  const bool acceptable =
      input.size() <= MAX_INPUT_SIZE && (base == nullptr || !base->href().empty());
  if (!acceptable || (!PlainUrlParser::parse(input, *result) &&
                      !detail::parse_without_shortcut(input, base, *result))) {
    result.reset();
  }
  return result;
}

// ---------------------------------------------------------------- getters

std::string Url::protocol() const {
  return href_.substr(0, scheme_end_ + 1);
}

std::string_view Url::username() const noexcept {
  if (!has_host_)
    return {};
  return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const noexcept {
  if (password_end_ <= username_end_)
    return {};
  return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
}

std::string Url::host() const {
  if (!has_host_)
    return {};
  return href_.substr(host_begin_, port_end_ - host_begin_);
}

std::string_view Url::hostname() const noexcept {
  if (!has_host_)
    return {};
  return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
}

std::string Url::port() const {
  if (!has_port_)
    return {};
  return std::to_string(port_);
}

std::string Url::pathname() const {
  std::uint32_t end = query_begin_ != NONE      ? query_begin_
                      : fragment_begin_ != NONE ? fragment_begin_
                                                : static_cast<std::uint32_t>(href_.size());
  return href_.substr(path_begin_, end - path_begin_);
}

std::string Url::search() const {
  if (query_begin_ == NONE)
    return {};
  const std::uint32_t end =
      fragment_begin_ != NONE ? fragment_begin_ : static_cast<std::uint32_t>(href_.size());
  if (end - query_begin_ <= 1)
    return {};
  return href_.substr(query_begin_, end - query_begin_);
}

std::string Url::hash() const {
  if (fragment_begin_ == NONE || href_.size() - fragment_begin_ <= 1)
    return {};
  return href_.substr(fragment_begin_);
}

std::string Url::origin() const {
  switch (scheme_type_) {
    case HTTP:
    case HTTPS:
    case WS:
    case WSS:
    case FTP:
      // scheme "://" host [":" port], which is a prefix of href_ once credentials are skipped.
      return href_.substr(0, scheme_end_ + 3) + href_.substr(host_begin_, port_end_ - host_begin_);
    default:
      break;
  }
  if (scheme() == "blob") {
    const std::optional<Url> inner = parse(pathname());
    if (inner && (inner->scheme_type_ == HTTP || inner->scheme_type_ == HTTPS)) {
      return inner->origin();
    }
  }
  return "null";
}

}  // namespace url
