// scheme() and serialized_host() sit on hot paths (is_internal_url) and must not allocate.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "allocation_counter.hpp"
#include "url/url.hpp"

namespace {

// The long URL has a long href and has user, password, port, query and fragment; the mailto URL
// may report no host, which the if below allows.
TEST(UrlAllocation, SchemeAndSerializedHostDoNotAllocate) {
  const std::optional<url::Url> urls[] = {
      url::parse("https://user:pw@www.Example.com:8443/a/very/long/path/to/beat/small/strings?q#f"),
      url::parse("file:///C:/x"),
      url::parse("http://[2001:db8::1]/"),
      url::parse("mailto:someone@example.com"),
  };
  // Summed and checked to be above zero so the results of the calls are used.
  std::size_t total = 0;
  // Counted after all parsing, so only the getter calls below fall inside the measured span.
  const std::size_t before = veskaro::test_support::allocations_on_this_thread();
  for (const auto& u : urls) {
    ASSERT_TRUE(u.has_value());
    total += u->scheme().size();
    const std::optional<std::string_view> host = u->serialized_host();
    if (host)
      total += host->size();
    total += u->href().size() + u->username().size() + u->hostname().size();
  }
  EXPECT_EQ(veskaro::test_support::allocations_on_this_thread() - before, 0u);
  EXPECT_GT(total, 0u);
}

}  // namespace
