// scheme() and serialized_host() sit on hot paths (is_internal_url) and must not allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counting replacements for the global allocation functions of this test program.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(UrlAllocation, SchemeAndSerializedHostDoNotAllocate) {
  const std::optional<url::Url> urls[] = {
      url::parse("https://user:pw@www.Example.com:8443/a/very/long/path/to/beat/small/strings?q#f"),
      url::parse("file:///C:/x"),
      url::parse("http://[2001:db8::1]/"),
      url::parse("mailto:someone@example.com"),
  };
  std::size_t total = 0;
  const long before = g_allocations.load();
  for (const auto& u : urls) {
    ASSERT_TRUE(u.has_value());
    total += u->scheme().size();
    const std::optional<std::string_view> host = u->serialized_host();
    if (host)
      total += host->size();
    total += u->href().size() + u->username().size() + u->hostname().size();
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GT(total, 0u);
}

}  // namespace
