// A page command's argument text comes straight from a page. Decoding it and asking for any
// member with any getter gives a value or an error, never a crash; whatever decodes is passed
// on as JSON text, so that must serialise too.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "commands/arguments.hpp"

namespace {

namespace commands = veskaro::shell::commands;

// The member names the commands take, and one that none does.
constexpr std::string_view NAMES[] = {"path",  "paths",   "id",        "handle", "event",
                                      "label", "payload", "directory", "",       "x"};

struct Range {
  std::int64_t min;
  std::int64_t max;
};
constexpr Range RANGES[] = {
    {1, commands::MAX_SAFE_INTEGER},
    {0, 0},
    {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
    {-commands::MAX_SAFE_INTEGER, -1},
};

void ask_every_getter(const commands::Arguments& args, std::string_view name) {
  (void)args.required_text(name);
  (void)args.required_text(name, 1);
  (void)args.optional_text(name);
  (void)args.required_text_list(name);
  (void)args.required_text_list(name, 1);
  for (const auto& range : RANGES) {
    (void)args.required_integer(name, range.min, range.max);
  }
  (void)args.optional_value(name).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto args = commands::Arguments::parse(text);
  if (!args) {
    return 0;
  }
  (void)args->allow_only({});
  (void)args->allow_only({"path", "event", "payload"});
  for (const auto name : NAMES) {
    ask_every_getter(*args, name);
  }
  return 0;
}
