// The URL parser takes addresses from pages. Whatever it accepts must be stable: serialising
// and parsing again gives the same address, and so does every setter applied to a parsed one.
//
// The input is a list of fields separated by '"', so that the JSON conformance files work as
// seeds as they are: their string literals become fields. Each field is parsed alone and
// against the last address that parsed; the next field is fed to one setter. Whatever the
// one-pass shortcut takes, the full parser must give byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "plain_url.hpp"
#include "url/url.hpp"

namespace {

// Enough to pair fields with bases and setters without making one run slow.
constexpr std::size_t MAX_FIELDS = 32;
constexpr char SEPARATOR = '"';

using Setter = void (*)(url::Url&, std::string_view);

constexpr std::array<Setter, 10> SETTERS = {
    [](url::Url& address, std::string_view value) { (void)address.set_href(value); },
    [](url::Url& address, std::string_view value) { address.set_protocol(value); },
    [](url::Url& address, std::string_view value) { address.set_username(value); },
    [](url::Url& address, std::string_view value) { address.set_password(value); },
    [](url::Url& address, std::string_view value) { address.set_host(value); },
    [](url::Url& address, std::string_view value) { address.set_hostname(value); },
    [](url::Url& address, std::string_view value) { address.set_port(value); },
    [](url::Url& address, std::string_view value) { address.set_pathname(value); },
    [](url::Url& address, std::string_view value) { address.set_search(value); },
    [](url::Url& address, std::string_view value) { address.set_hash(value); },
};

// A serialised address parses again to itself.
void expect_stable(const url::Url& address) {
  const auto again = url::parse(address.href());
  if (!again || again->href() != address.href()) {
    std::abort();
  }
}

// The shortcut may decline anything, but what it takes must be what the full parser makes of it.
void expect_shortcut_agrees(std::string_view input) {
  url::Url fast;
  if (!url::PlainUrlParser::parse(input, fast)) {
    return;
  }
  url::Url full;
  if (!url::detail::parse_without_shortcut(input, nullptr, full) || full.href() != fast.href() ||
      full.host() != fast.host() || full.pathname() != fast.pathname() ||
      full.search() != fast.search() || full.hash() != fast.hash() ||
      full.protocol() != fast.protocol() || full.port() != fast.port()) {
    std::abort();
  }
}

void check_setter(const url::Url& address, std::size_t which, std::string_view value) {
  url::Url changed = address;
  SETTERS[which % SETTERS.size()](changed, value);
  expect_stable(changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::optional<url::Url> base;
  for (std::size_t index = 0; index < MAX_FIELDS; ++index) {
    const auto end = rest.find(SEPARATOR);
    const auto field = rest.substr(0, end);
    if (base) {
      check_setter(*base, index, field);
      if (const auto relative = url::parse(field, &*base)) {
        expect_stable(*relative);
      }
    }
    expect_shortcut_agrees(field);
    if (auto parsed = url::parse(field)) {
      expect_stable(*parsed);
      base = std::move(parsed);
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return 0;
}
