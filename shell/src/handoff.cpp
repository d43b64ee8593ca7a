/*
 * Encodes and decodes the message a second instance uses to hand its working directory, arguments
 * and activation token to the first. There are two forms: a NUL-terminated text joined by '|' for
 * Windows, and a framed message of magic, a version byte and a little-endian 32-bit body length.
 * The framed body holds length-prefixed cwd and token fields, an argument count and
 * length-prefixed arguments. Every decoder checks each length before reading and replaces invalid
 * UTF-8 in what it returns. handoff_body_length lets a reader learn the body's size from the
 * header alone, before reading the rest.
 */
#include "handoff.hpp"

#include <cstring>
#include <utility>

namespace veskaro::shell::detail {

namespace {

constexpr char WINDOWS_FIELD_SEPARATOR = '|';
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr std::size_t U32_BYTES = 4;

struct Utf8Lead {
  int continuation_bytes;
  unsigned char lowest_second;
  unsigned char highest_second;
};

// What a lead byte promises, with the narrowed range of its second byte that rules out
// overlong forms, surrogates and code points past U+10FFFF. Zero continuation bytes and a
// lowest second byte of 0 mark a byte that can lead nothing.
constexpr Utf8Lead utf8_lead(unsigned char byte) noexcept {
  if (byte >= 0xC2 && byte <= 0xDF) {
    return {1, 0x80, 0xBF};
  }
  if (byte == 0xE0) {
    return {2, 0xA0, 0xBF};
  }
  if (byte == 0xED) {
    return {2, 0x80, 0x9F};
  }
  if (byte >= 0xE1 && byte <= 0xEF) {
    return {2, 0x80, 0xBF};
  }
  if (byte == 0xF0) {
    return {3, 0x90, 0xBF};
  }
  if (byte >= 0xF1 && byte <= 0xF3) {
    return {3, 0x80, 0xBF};
  }
  if (byte == 0xF4) {
    return {3, 0x80, 0x8F};
  }
  return {0, 0, 0};
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode Standard recommends.
std::string with_invalid_utf8_replaced(std::string_view text) {
  // Reserving the input's size covers the common case; each replacement puts several bytes in
  // place of as few as one, so the output can grow past it.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    const Utf8Lead lead = utf8_lead(byte);
    if (lead.continuation_bytes == 0) {
      out.append(REPLACEMENT_CHARACTER);
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    unsigned char lowest = lead.lowest_second;
    unsigned char highest = lead.highest_second;
    int seen = 0;
    // Only the first continuation byte has the lead's narrowed range; each later one takes
    // 0x80–0xBF.
    while (seen < lead.continuation_bytes && next < text.size()) {
      const auto continuation = static_cast<unsigned char>(text[next]);
      if (continuation < lowest || continuation > highest) {
        break;
      }
      lowest = 0x80;
      highest = 0xBF;
      ++next;
      ++seen;
    }
    // Example: "\xE0\x80" gives two replacements. 0x80 is below E0's lowest second byte, so that
    // sequence ends at the lead, and the lone 0x80 then leads nothing. A sequence cut off by the
    // end of the text, such as E2 82 at the close, becomes one replacement.
    if (seen == lead.continuation_bytes) {
      out.append(text.substr(i, next - i));
    } else {
      out.append(REPLACEMENT_CHARACTER);
    }
    // next is always past i, so the loop advances; after a broken sequence, reading resumes at the
    // byte that broke it.
    i = next;
  }
  return out;
}

// Empty pieces are kept: "a||b" gives "a", "", "b"; a trailing separator gives a last empty piece,
// and empty text gives one empty piece.
std::vector<std::string> split_at_every(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Little-endian, lowest byte first, the order read_u32 reads back.
void append_u32(std::string& out, std::uint32_t value) {
  for (std::size_t i = 0; i < U32_BYTES; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
  }
}

void append_field(std::string& out, std::string_view field) {
  append_u32(out, static_cast<std::uint32_t>(field.size()));
  out.append(field);
}

// Reads the body front to back; every read fails rather than run past the end.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : rest_(body) {}

  bool read_u32(std::uint32_t& value) {
    if (rest_.size() < U32_BYTES) {
      return false;
    }
    value = 0;
    for (std::size_t i = 0; i < U32_BYTES; ++i) {
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
    }
    rest_.remove_prefix(U32_BYTES);
    return true;
  }

  bool read_field(std::string& field) {
    std::uint32_t length = 0;
    // The length is checked against what is left before any copy, so a forged length fails instead
    // of reading past the end. After replacement, the stored field's size can differ from length.
    if (!read_u32(length) || length > rest_.size()) {
      return false;
    }
    field = with_invalid_utf8_replaced(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }

  [[nodiscard]] std::size_t remaining() const noexcept { return rest_.size(); }

 private:
  std::string_view rest_;
};

Error malformed(const char* what) {
  return Error{ErrorKind::invalid_argument, std::string("malformed hand-off message: ") + what};
}

}  // namespace

Result<std::string> encode_windows_handoff(const SecondInstance& start) {
  // The cwd is always followed by a separator, even when there are no arguments.
  std::string text = start.cwd;
  text.push_back(WINDOWS_FIELD_SEPARATOR);
  for (std::size_t i = 0; i < start.args.size(); ++i) {
    if (i > 0) {
      text.push_back(WINDOWS_FIELD_SEPARATOR);
    }
    text.append(start.args[i]);
  }
  // A NUL would end the text early on decoding, which reads only up to the first one.
  if (text.find('\0') != std::string::npos) {
    return Error{ErrorKind::invalid_argument, "a hand-off text cannot carry a NUL byte"};
  }
  text.push_back('\0');
  return text;
}

Result<SecondInstance> decode_windows_handoff(const char* data, std::size_t size) {
  if (data == nullptr || size == 0) {
    return malformed("no text");
  }
  // Bytes after the first NUL are ignored; the whole text is checked for UTF-8 before it is split.
  const auto* end = static_cast<const char*>(std::memchr(data, '\0', size));
  if (end == nullptr) {
    return malformed("the text has no terminating NUL");
  }
  const std::string text =
      with_invalid_utf8_replaced(std::string_view(data, static_cast<std::size_t>(end - data)));
  SecondInstance start;
  const auto separator = text.find(WINDOWS_FIELD_SEPARATOR);
  // With no separator, the whole text is the working directory and there are no arguments.
  if (separator == std::string::npos) {
    start.cwd = text;
    return start;
  }
  start.cwd = text.substr(0, separator);
  start.args =
      split_at_every(std::string_view(text).substr(separator + 1), WINDOWS_FIELD_SEPARATOR);
  return start;
}

Result<std::string> encode_handoff_message(const SecondInstance& start) {
  // Example: cwd "/h", an empty token and one argument "a" give 4+2 + 4+0 + 4 + 4+1 = 19 bytes.
  std::size_t body_length =
      U32_BYTES + start.cwd.size() + U32_BYTES + start.activation_token.size() + U32_BYTES;
  for (const auto& arg : start.args) {
    body_length += U32_BYTES + arg.size();
  }
  // This is checked before the casts to 32 bits below, so no size is truncated into a length
  // field.
  if (body_length > MAX_HANDOFF_MESSAGE_BYTES - HANDOFF_HEADER_BYTES) {
    return Error{ErrorKind::invalid_argument, "the hand-off message would be too long"};
  }
  std::string message;
  message.reserve(HANDOFF_HEADER_BYTES + body_length);
  message.append(HANDOFF_MAGIC);
  message.push_back(static_cast<char>(HANDOFF_VERSION));
  append_u32(message, static_cast<std::uint32_t>(body_length));
  append_field(message, start.cwd);
  append_field(message, start.activation_token);
  append_u32(message, static_cast<std::uint32_t>(start.args.size()));
  for (const auto& arg : start.args) {
    append_field(message, arg);
  }
  return message;
}

Result<std::string> encode_handoff_message_within_bound(SecondInstance start) {
  auto message = encode_handoff_message(start);
  // When the message is too long, every argument but the first is dropped and encoding is tried
  // once more; that second try can still fail.
  if (message || start.args.size() <= 1) {
    return message;
  }
  start.args.resize(1);
  return encode_handoff_message(start);
}

Result<std::size_t> handoff_body_length(std::string_view header) {
  if (header.size() < HANDOFF_HEADER_BYTES) {
    return malformed("the header is cut short");
  }
  if (header.substr(0, HANDOFF_MAGIC.size()) != HANDOFF_MAGIC) {
    return malformed("not a hand-off message");
  }
  if (static_cast<std::uint8_t>(header[HANDOFF_MAGIC.size()]) != HANDOFF_VERSION) {
    return malformed("unknown version");
  }
  std::uint32_t body_length = 0;
  // Once the size check has passed, the four bytes after the magic and version byte are present,
  // so this read cannot fail.
  BodyReader length_reader(header.substr(HANDOFF_MAGIC.size() + 1, U32_BYTES));
  (void)length_reader.read_u32(body_length);
  if (body_length > MAX_HANDOFF_MESSAGE_BYTES - HANDOFF_HEADER_BYTES) {
    return malformed("too long");
  }
  return static_cast<std::size_t>(body_length);
}

Result<SecondInstance> decode_handoff_message(std::string_view message) {
  auto body_length = handoff_body_length(message);
  if (!body_length) {
    return body_length.error();
  }
  // handoff_body_length has already checked that the message is at least header-sized, so this
  // subtraction cannot wrap.
  if (message.size() - HANDOFF_HEADER_BYTES != *body_length) {
    return malformed("the length does not match the body");
  }
  BodyReader body(message.substr(HANDOFF_HEADER_BYTES));
  SecondInstance start;
  std::uint32_t count = 0;
  if (!body.read_field(start.cwd) || !body.read_field(start.activation_token) ||
      !body.read_u32(count)) {
    return malformed("a field is cut short");
  }
  // Every argument takes at least its length prefix, so a count beyond that is a lie; checking
  // first keeps a forged count from reserving memory.
  if (count > body.remaining() / U32_BYTES) {
    return malformed("more arguments than the body can hold");
  }
  start.args.resize(count);
  for (auto& arg : start.args) {
    if (!body.read_field(arg)) {
      return malformed("an argument is cut short");
    }
  }
  if (body.remaining() != 0) {
    return malformed("bytes after the last argument");
  }
  return start;
}

}  // namespace veskaro::shell::detail
