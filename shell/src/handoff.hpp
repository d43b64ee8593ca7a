// The message a second start of the application hands to the running copy, in its two wire
// forms: the Windows text carried by WM_COPYDATA, and the framed message of the Unix socket.
// Both codecs are pure: bytes in, value or error out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "instance_claim.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {

// The Windows text: cwd, "|", the arguments joined with "|", one NUL byte. The activation token
// does not travel in it. Fails when a field holds a NUL, which would cut the text short.
[[nodiscard]] Result<std::string> encode_windows_handoff(const SecondInstance& start);

// Reads at most `size` bytes up to the first NUL; splits at the first "|" into the working
// directory and the rest, and the rest at every "|" into the arguments (a text with no "|" is
// a working directory alone). Invalid UTF-8 becomes U+FFFD. A null pointer, a zero size or a
// text with no NUL within `size` bytes is malformed.
[[nodiscard]] Result<SecondInstance> decode_windows_handoff(const char* data, std::size_t size);

// The Unix socket message. Every field is length-prefixed, so "|", NUL and any other byte
// travel unchanged; the receiver turns invalid UTF-8 into U+FFFD.
//
//   magic "VKHO" | version (1 byte) | body length (u32 LE) | body
//   body: cwd | activation token | argument count (u32 LE) | each argument
//   a text field: length (u32 LE) | bytes
inline constexpr std::string_view HANDOFF_MAGIC = "VKHO";
inline constexpr std::uint8_t HANDOFF_VERSION = 1;
inline constexpr std::size_t HANDOFF_HEADER_BYTES = HANDOFF_MAGIC.size() + 1 + 4;
// The whole message, header included, never exceeds this.
inline constexpr std::size_t MAX_HANDOFF_MESSAGE_BYTES = std::size_t{1} << 20;
// The one byte the running copy answers once it has taken the message.
inline constexpr char HANDOFF_ACK = '\x06';

// Fails when the message would exceed MAX_HANDOFF_MESSAGE_BYTES.
[[nodiscard]] Result<std::string> encode_handoff_message(const SecondInstance& start);

// The message for this start that fits the bound: when the arguments make it too long, they are
// cut to the program name, since the running copy never reads them. Fails only when even that
// does not fit.
[[nodiscard]] Result<std::string> encode_handoff_message_within_bound(SecondInstance start);

// Checks the header alone and returns the body length that follows it, so a reader knows how
// much more to read before it has the body.
[[nodiscard]] Result<std::size_t> handoff_body_length(std::string_view header);

// Decodes a whole message; anything other than exactly one well-formed message is an error.
[[nodiscard]] Result<SecondInstance> decode_handoff_message(std::string_view message);

}  // namespace veskaro::shell::detail
