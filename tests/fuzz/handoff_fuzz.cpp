// Both hand-off decoders take bytes from another process. Whatever they accept must survive
// a round trip: encoding the decoded value and decoding it again gives the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "handoff.hpp"

namespace {

using veskaro::shell::detail::SecondInstance;

bool same(const SecondInstance& a, const SecondInstance& b) {
  return a.cwd == b.cwd && a.args == b.args && a.activation_token == b.activation_token;
}

void check_windows_text(const char* data, std::size_t size) {
  const auto decoded = veskaro::shell::detail::decode_windows_handoff(data, size);
  if (!decoded) {
    return;
  }
  // A decoded text holds no NUL, so it always encodes.
  const auto text = veskaro::shell::detail::encode_windows_handoff(*decoded);
  if (!text) {
    std::abort();
  }
  const auto again = veskaro::shell::detail::decode_windows_handoff(text->data(), text->size());
  if (!again) {
    std::abort();
  }
  // A text with no "|" is a working directory alone; the encoder always writes the "|", so
  // that one comes back with a single empty argument.
  SecondInstance expected = *decoded;
  if (expected.args.empty()) {
    expected.args.emplace_back();
  }
  if (!same(*again, expected)) {
    std::abort();
  }
}

void check_socket_message(std::string_view bytes) {
  const auto decoded = veskaro::shell::detail::decode_handoff_message(bytes);
  if (!decoded) {
    return;
  }
  const auto message = veskaro::shell::detail::encode_handoff_message(*decoded);
  if (!message) {
    // Only replacement characters (three bytes for one) can push it past the bound.
    if (bytes.size() * 3 < veskaro::shell::detail::MAX_HANDOFF_MESSAGE_BYTES) {
      std::abort();
    }
    return;
  }
  const auto again = veskaro::shell::detail::decode_handoff_message(*message);
  if (!again || !same(*again, *decoded)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  check_windows_text(size == 0 ? nullptr : bytes, size);
  check_socket_message(std::string_view(bytes, size));
  return 0;
}
