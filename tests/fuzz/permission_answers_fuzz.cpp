// Feeds arbitrary bytes to the reader of the remembered permission answers. Whatever it accepts
// must survive a write and a second read unchanged, and the second write must be the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "permission_memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace detail = veskaro::shell::detail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto answers = detail::parse_remembered_answers(text);
  if (!answers) {
    return 0;
  }
  const std::string written = detail::serialise_remembered_answers(*answers);
  const auto again = detail::parse_remembered_answers(written);
  if (!again || *again != *answers || detail::serialise_remembered_answers(*again) != written) {
    std::abort();
  }
  return 0;
}
