// Feeds arbitrary bytes to the window-state file reader. Whatever it accepts must survive a
// write and a second read unchanged, and the second write must be byte for byte the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "window_state/state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ws = veskaro::shell::window_state;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = ws::parse_state_file(text);
  if (!table) {
    return 0;
  }
  const std::string written = ws::serialise_state_file(*table);
  const auto again = ws::parse_state_file(written);
  if (!again || !(*again == *table) || ws::serialise_state_file(*again) != written) {
    std::abort();
  }
  return 0;
}
