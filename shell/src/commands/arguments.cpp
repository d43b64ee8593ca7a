/*
 * Decodes the argument text a page sends with a command into an Arguments object, then reads
 * typed, bounded members out of it. parse runs two passes. First DepthCheck walks the text through
 * the SAX interface and refuses bad syntax or nesting beyond MAX_ARGUMENTS_DEPTH without building
 * anything. Only then is the tree built, so a broken or deep text never reaches the builder. Every
 * accessor goes through find on the stored object. Each failure becomes an invalid_argument Error:
 * argument_error when one member is at fault, arguments_error when the whole text is.
 */
#include "commands/arguments.hpp"

#include <cmath>
#include <utility>

namespace veskaro::shell::commands {

namespace {

using Json = nlohmann::json;

// Walks the text once without building anything: stops at the first syntax error or at a
// nesting deeper than the limit, so that neither can cost more than reading the text.
class DepthCheck final : public nlohmann::json_sax<Json> {
 public:
  // Only one fault is ever set, because the callback that sets it returns false and the walk stops
  // there.
  enum class Fault : std::uint8_t { none, syntax, too_deep };

  [[nodiscard]] Fault fault() const noexcept { return fault_; }
  // Holds the byte offset from parse_error; it stays 0 for too_deep, which parse reports without a
  // position.
  [[nodiscard]] std::size_t fault_position() const noexcept { return position_; }

  // Scalars, strings and keys never change the depth, so each is accepted as it comes.
  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(number_integer_t /*value*/) override { return true; }
  bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
  bool string(string_t& /*value*/) override { return true; }
  bool binary(binary_t& /*value*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override { return enter(); }
  bool key(string_t& /*value*/) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t /*elements*/) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    fault_ = Fault::syntax;
    position_ = position;
    return false;
  }

 private:
  // Counts the new object or array before comparing: with the limit of 32, the 32nd nested level
  // passes and the 33rd stops the walk.
  bool enter() {
    if (++depth_ > MAX_ARGUMENTS_DEPTH) {
      fault_ = Fault::too_deep;
      return false;
    }
    return true;
  }
  // Only reached for containers that enter accepted, because a refusal stops the walk, so depth_
  // never drops below zero.
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::size_t position_ = 0;
  Fault fault_ = Fault::none;
};

// For faults of the whole text, prefixed "arguments: ", where argument_error names one member.
Error arguments_error(std::string problem) {
  return Error{ErrorKind::invalid_argument, "arguments: " + std::move(problem)};
}

// The bound of the signed 64-bit range as a double (exact: a power of two).
constexpr double TWO_TO_THE63 = 9223372036854775808.0;

std::string_view type_name(const Json& value) {
  return value.type_name();
}

}  // namespace

Error argument_error(std::string_view name, std::string_view problem) {
  std::string message = "argument '";
  message += name;
  message += "': ";
  message += problem;
  return Error{ErrorKind::invalid_argument, std::move(message)};
}

// Stray members are checked first, so {"path":"a","x":1} fails on 'x' before the path is read.
Result<std::string> sole_text(const Arguments& args, std::string_view name, std::size_t max_bytes) {
  if (auto only = args.allow_only({name}); !only) {
    return only.error();
  }
  return args.required_text(name, max_bytes);
}

Result<Arguments> Arguments::parse(std::string_view text) {
  // The size bound comes before any parsing, so an oversized text costs one comparison.
  if (text.size() > MAX_ARGUMENTS_BYTES) {
    return arguments_error("longer than " + std::to_string(MAX_ARGUMENTS_BYTES) + " bytes");
  }
  if (text.empty()) {
    return Arguments(Json::object());
  }
  DepthCheck check;
  // The SAX walk reports faults to the checker instead of throwing.
  const bool well_formed = Json::sax_parse(text, &check);
  // too_deep is tested before well_formed because sax_parse returns false for both faults, and
  // only the checker can tell them apart.
  if (check.fault() == DepthCheck::Fault::too_deep) {
    return arguments_error("nested deeper than " + std::to_string(MAX_ARGUMENTS_DEPTH) + " levels");
  }
  if (!well_formed || check.fault() != DepthCheck::Fault::none) {
    return arguments_error("not valid JSON (at byte " + std::to_string(check.fault_position()) +
                           ")");
  }
  // By now the text is known to be well formed and within the depth limit, so building the tree is
  // held to the same bounds.
  auto parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // A bare null counts as no members; any other non-object, such as [1] or 5, is refused with its
  // type named.
  if (parsed.is_null()) {
    return Arguments(Json::object());
  }
  if (!parsed.is_object()) {
    return arguments_error("expected an object with named members, got " +
                           std::string(type_name(parsed)));
  }
  return Arguments(std::move(parsed));
}

// Builds a std::string key for the object lookup and returns null for an absent member. The text
// readers treat that as missing, and optional_value turns it into JSON null.
const Json* Arguments::find(std::string_view name) const {
  const auto it = members_.find(std::string(name));
  return it == members_.end() ? nullptr : &*it;
}

// Checks each member against the list by linear scan and reports only the first stranger, in the
// object's key order. An empty list refuses every member.
Status Arguments::allow_only(std::initializer_list<std::string_view> names) const {
  for (const auto& [key, value] : members_.items()) {
    bool known = false;
    for (const auto name : names) {
      known = known || key == name;
    }
    if (!known) {
      // The key is cut to MAX_TEXT_BYTES so that one long key, which the 1 MiB text allows, cannot
      // swell the error message.
      return argument_error(key.size() > MAX_TEXT_BYTES ? key.substr(0, MAX_TEXT_BYTES) : key,
                            "not taken by this command");
    }
  }
  return success();
}

Result<std::optional<std::string>> Arguments::optional_text(std::string_view name,
                                                            std::size_t max_bytes) const {
  const auto* value = find(name);
  // An explicit null counts as absent, so {"title":null} and {} both give an empty optional.
  if (value == nullptr || value->is_null()) {
    return std::optional<std::string>();
  }
  const auto* text = value->get_ptr<const std::string*>();
  if (text == nullptr) {
    return argument_error(name, "expected a string, got " + std::string(type_name(*value)));
  }
  // The bound counts bytes, not characters.
  if (text->size() > max_bytes) {
    return argument_error(name, "longer than " + std::to_string(max_bytes) + " bytes");
  }
  return std::optional<std::string>(*text);
}

// Type and length checks come from optional_text, so a null member is reported here as missing.
Result<std::string> Arguments::required_text(std::string_view name, std::size_t max_bytes) const {
  auto text = optional_text(name, max_bytes);
  if (!text) {
    return text.error();
  }
  if (!text->has_value()) {
    return argument_error(name, "missing");
  }
  return std::move(**text);
}

Result<std::vector<std::string>> Arguments::required_text_list(std::string_view name,
                                                               std::size_t max_items) const {
  const auto* value = find(name);
  // Unlike the text readers, a null list is not missing: it reaches the array check and fails with
  // its type named.
  if (value == nullptr) {
    return argument_error(name, "missing");
  }
  if (!value->is_array()) {
    return argument_error(name,
                          "expected an array of strings, got " + std::string(type_name(*value)));
  }
  // The count is checked before reserve, so reserve never asks for more than max_items slots.
  if (value->size() > max_items) {
    return argument_error(name, "more than " + std::to_string(max_items) + " items");
  }
  std::vector<std::string> items;
  items.reserve(value->size());
  for (const auto& item : *value) {
    const auto* text = item.get_ptr<const std::string*>();
    if (text == nullptr) {
      // items.size() equals the index of the item being checked, since only accepted items are
      // pushed: for ["a", 7] the message names item 1.
      return argument_error(name, "item " + std::to_string(items.size()) + " is not a string but " +
                                      std::string(type_name(item)));
    }
    // Each item is held to MAX_TEXT_BYTES whatever max_items says.
    if (text->size() > MAX_TEXT_BYTES) {
      return argument_error(name, "item " + std::to_string(items.size()) + " is longer than " +
                                      std::to_string(MAX_TEXT_BYTES) + " bytes");
    }
    items.push_back(*text);
  }
  return items;
}

Result<std::int64_t> Arguments::required_integer(std::string_view name, std::int64_t min,
                                                 std::int64_t max) const {
  const auto* value = find(name);
  if (value == nullptr) {
    return argument_error(name, "missing");
  }
  const auto out_of_range = [&] {
    return argument_error(
        name, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
  };
  // The parser keeps a non-negative integer as unsigned, so an ordinary id such as 5 goes through
  // the unsigned test first.
  if (value->is_number_integer()) {
    // Unsigned values above the signed range are out of range whatever min and max say.
    if (value->is_number_unsigned() &&
        (max < 0 || value->get<std::uint64_t>() > static_cast<std::uint64_t>(max))) {
      return out_of_range();
    }
    // After the unsigned test, any unsigned value here is at most max, so reading it as int64
    // cannot wrap; 9223372036854775808 would otherwise have become negative.
    const auto number = value->get<std::int64_t>();
    return number < min || number > max ? Result<std::int64_t>(out_of_range())
                                        : Result<std::int64_t>(number);
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // 2^63 and beyond do not fit, and converting them would be undefined; compare as integers
    // after the conversion, since max itself may not be exact as a double.
    if (std::trunc(number) != number || number < -TWO_TO_THE63 || number >= TWO_TO_THE63) {
      return out_of_range();
    }
    // The checks above make this cast exact: 3.0 gives 3, while 3.5 (not whole) and 1e19 (at least
    // 2^63) were already refused.
    const auto whole = static_cast<std::int64_t>(number);
    return whole < min || whole > max ? Result<std::int64_t>(out_of_range())
                                      : Result<std::int64_t>(whole);
  }
  // Strings, booleans, null and containers land here, so "5" is not read as 5.
  return argument_error(name, "expected an integer, got " + std::string(type_name(*value)));
}

// Returns a copy of the member, so the payload outlives this Arguments; an absent member and an
// explicit null give the same result.
nlohmann::json Arguments::optional_value(std::string_view name) const {
  const auto* value = find(name);
  return value == nullptr ? Json() : *value;
}

}  // namespace veskaro::shell::commands
