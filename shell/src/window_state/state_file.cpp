#include "window_state/state_file.hpp"

#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform_files.hpp"

namespace veskaro::shell::window_state {

namespace {

// The record's members, in the order they are written.
enum class Member : std::uint8_t {
  width,
  height,
  x,
  y,
  prev_x,
  prev_y,
  maximized,
  visible,
  decorated,
  fullscreen,
  zoom,
};

inline constexpr std::size_t MEMBER_COUNT = 11;
inline constexpr std::array<std::string_view, MEMBER_COUNT> MEMBER_NAMES = {
    "width",     "height",  "x",         "y",          "prev_x", "prev_y",
    "maximized", "visible", "decorated", "fullscreen", "zoom"};

// Members older files lack: the record keeps its default for them.
constexpr bool is_optional(Member member) {
  return member == Member::zoom;
}
inline constexpr int INDENT = 2;

std::optional<Member> member_named(std::string_view name) {
  for (std::size_t i = 0; i < MEMBER_NAMES.size(); ++i) {
    if (MEMBER_NAMES[i] == name) {
      return static_cast<Member>(i);
    }
  }
  return std::nullopt;
}

std::string_view name_of(Member member) {
  return MEMBER_NAMES[static_cast<std::size_t>(member)];
}

Error malformed(std::string text) {
  return Error{ErrorKind::invalid_argument, std::move(text)};
}

// A JSON integer as nlohmann reports it: non-negative values come unsigned, negative signed.
struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;  // meaningful when not negative
  std::int64_t value = 0;       // meaningful when negative
};

std::optional<std::uint32_t> as_u32(const Integer& n) {
  if (n.negative || n.magnitude > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(n.magnitude);
}

std::optional<std::int32_t> as_i32(const Integer& n) {
  if (n.negative) {
    if (n.value < std::numeric_limits<std::int32_t>::min()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(n.value);
  }
  if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(n.magnitude);
}

// Fills one record member by member and knows which are still missing.
class RecordBuilder {
 public:
  [[nodiscard]] bool set_integer(Member member, const Integer& n) {
    switch (member) {
      case Member::width:
        return assign(as_u32(n), record_.width);
      case Member::height:
        return assign(as_u32(n), record_.height);
      case Member::x:
        return assign(as_i32(n), record_.x);
      case Member::y:
        return assign(as_i32(n), record_.y);
      case Member::prev_x:
        return assign(as_i32(n), record_.prev_x);
      case Member::prev_y:
        return assign(as_i32(n), record_.prev_y);
      default:
        return false;
    }
  }

  [[nodiscard]] bool set_boolean(Member member, bool value) {
    switch (member) {
      case Member::maximized:
        record_.maximized = value;
        return true;
      case Member::visible:
        record_.visible = value;
        return true;
      case Member::decorated:
        record_.decorated = value;
        return true;
      case Member::fullscreen:
        record_.fullscreen = value;
        return true;
      default:
        return false;
    }
  }

  // A zoom the ladder reaches; anything else would leave the page unreadable.
  [[nodiscard]] bool set_zoom(double value) {
    if (!std::isfinite(value) || value < ZOOM_LEVELS.front() || value > ZOOM_LEVELS.back()) {
      return false;
    }
    record_.zoom = value;
    return true;
  }

  void mark_seen(Member member) { seen_.set(static_cast<std::size_t>(member)); }
  [[nodiscard]] std::optional<Member> first_missing() const {
    for (std::size_t i = 0; i < MEMBER_COUNT; ++i) {
      if (!seen_.test(i) && !is_optional(static_cast<Member>(i))) {
        return static_cast<Member>(i);
      }
    }
    return std::nullopt;
  }
  [[nodiscard]] const SavedWindowState& record() const noexcept { return record_; }

 private:
  template <class T>
  static bool assign(std::optional<T> value, T& field) {
    if (!value) {
      return false;
    }
    field = *value;
    return true;
  }

  SavedWindowState record_;
  std::bitset<MEMBER_COUNT> seen_;
};

// Builds the table straight from the parser's events, so a duplicate name is seen (a document
// model keeps only the last one) and nesting inside skipped members costs no memory per level.
class StateFileReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Nesting levels: outside everything, inside the table, inside a record; deeper levels
  // belong to a member that is skipped.
  static constexpr std::size_t TABLE_LEVEL = 1;
  static constexpr std::size_t RECORD_LEVEL = 2;

  bool null() override { return scalar("null"); }
  bool boolean(bool value) override {
    if (depth_ != RECORD_LEVEL || !pending_) {
      return scalar("a boolean");
    }
    const Member member = *std::exchange(pending_, std::nullopt);
    record_.mark_seen(member);
    return record_.set_boolean(member, value) || wrong_type(member);
  }
  bool number_integer(number_integer_t value) override {
    return integer(Integer{.negative = value < 0,
                           .magnitude = value < 0 ? 0 : static_cast<std::uint64_t>(value),
                           .value = value});
  }
  bool number_unsigned(number_unsigned_t value) override {
    return integer(Integer{.negative = false, .magnitude = value, .value = 0});
  }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    if (depth_ == RECORD_LEVEL && pending_ == Member::zoom) {
      return zoom(value);
    }
    return scalar("a fractional number");
  }
  bool string(string_t& /*value*/) override { return scalar("a string"); }
  bool binary(binary_t& /*value*/) override { return scalar("binary data"); }

  bool start_object(std::size_t /*elements*/) override {
    if (depth_ == RECORD_LEVEL && pending_) {
      return wrong_type(*pending_);
    }
    if (depth_ == TABLE_LEVEL) {
      record_ = RecordBuilder{};
      record_names_.clear();
    }
    skipped_member_ = false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == TABLE_LEVEL) {
      return finish_record();
    }
    return true;
  }
  bool start_array(std::size_t /*elements*/) override {
    if (depth_ < RECORD_LEVEL) {
      return fail(depth_ == 0 ? "the file is not one object" : "a record is not an object");
    }
    if (depth_ == RECORD_LEVEL && pending_) {
      return wrong_type(*pending_);
    }
    skipped_member_ = false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }

  bool key(string_t& name) override {
    if (depth_ == TABLE_LEVEL) {
      if (table_.find(name) != nullptr) {
        return fail("the label '" + name + "' appears twice");
      }
      label_ = name;
      return true;
    }
    if (depth_ == RECORD_LEVEL) {
      if (!record_names_.insert(name).second) {
        return fail("the member '" + name + "' appears twice in '" + label_ + "'");
      }
      pending_ = member_named(name);
      skipped_member_ = !pending_;
    }
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    if (!error_) {
      error_ = malformed(std::string("invalid JSON: ") + error.what());
    }
    return false;
  }

  [[nodiscard]] Result<StateTable> result() && {
    if (error_) {
      return *std::move(error_);
    }
    return std::move(table_);
  }

 private:
  bool integer(const Integer& n) {
    if (depth_ != RECORD_LEVEL || !pending_) {
      return scalar("a number");
    }
    if (pending_ == Member::zoom) {
      return zoom(n.negative ? static_cast<double>(n.value) : static_cast<double>(n.magnitude));
    }
    const Member member = *std::exchange(pending_, std::nullopt);
    if (member >= Member::maximized) {
      return wrong_type(member);
    }
    record_.mark_seen(member);
    return record_.set_integer(member, n) ||
           fail("'" + std::string(name_of(member)) + "' in '" + label_ + "' is out of range");
  }

  bool zoom(double value) {
    pending_.reset();
    record_.mark_seen(Member::zoom);
    return record_.set_zoom(value) || fail("'zoom' in '" + label_ + "' is out of range");
  }

  // A value that is not a known member's: fine inside a skipped member, wrong elsewhere.
  bool scalar(std::string_view what) {
    if (depth_ > RECORD_LEVEL || (depth_ == RECORD_LEVEL && skipped_member_)) {
      skipped_member_ = false;
      return true;
    }
    if (depth_ == RECORD_LEVEL && pending_) {
      return wrong_type(*pending_);
    }
    return fail(std::string(depth_ == 0 ? "the file holds " : "a record is ") + std::string(what) +
                ", not an object");
  }

  bool finish_record() {
    if (const auto missing = record_.first_missing()) {
      return fail("'" + label_ + "' lacks '" + std::string(name_of(*missing)) + "'");
    }
    table_.set(label_, record_.record());
    return true;
  }

  bool wrong_type(Member member) {
    return fail("'" + std::string(name_of(member)) + "' in '" + label_ + "' has the wrong type");
  }

  bool fail(std::string text) {
    error_ = malformed(std::move(text));
    return false;
  }

  std::size_t depth_ = 0;
  StateTable table_;
  std::string label_;
  RecordBuilder record_;
  std::set<std::string, std::less<>> record_names_;
  std::optional<Member> pending_;  // the known member whose value comes next
  bool skipped_member_ = false;    // the value that comes next belongs to an unknown member
  std::optional<Error> error_;
};

nlohmann::ordered_json record_json(const SavedWindowState& state) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record[name_of(Member::width)] = state.width;
  record[name_of(Member::height)] = state.height;
  record[name_of(Member::x)] = state.x;
  record[name_of(Member::y)] = state.y;
  record[name_of(Member::prev_x)] = state.prev_x;
  record[name_of(Member::prev_y)] = state.prev_y;
  record[name_of(Member::maximized)] = state.maximized;
  record[name_of(Member::visible)] = state.visible;
  record[name_of(Member::decorated)] = state.decorated;
  record[name_of(Member::fullscreen)] = state.fullscreen;
  // Only a zoom other than 100 % is written, so a file without one reads the same everywhere.
  if (state.zoom != DEFAULT_ZOOM) {
    record[name_of(Member::zoom)] = state.zoom;
  }
  return record;
}

}  // namespace

Result<StateTable> parse_state_file(std::string_view text) {
  // The parser takes a NUL byte for the end of the text; JSON has no place for one, and a
  // file cut short by a crash can end in a run of them.
  if (text.find('\0') != std::string_view::npos) {
    return malformed("the file holds a NUL byte");
  }
  StateFileReader reader;
  const bool parsed = nlohmann::json::sax_parse(text, &reader);
  auto result = std::move(reader).result();
  if (!parsed && result) {
    return malformed("invalid JSON");
  }
  return result;
}

std::string serialise_state_file(const StateTable& table) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, state] : table.entries()) {
    document[label] = record_json(state);
  }
  // Labels are valid UTF-8 when they come from a file; a window label that is not gets its bad
  // bytes replaced rather than failing the whole save.
  return document.dump(INDENT, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<StateTable> read_state_file(const std::string& path) {
  auto text = detail::read_whole_file(path);
  if (!text) {
    return text.error();
  }
  return parse_state_file(*text);
}

// Windows takes either slash in a path; elsewhere a backslash is an ordinary character.
#if defined(_WIN32)
constexpr std::string_view PATH_SEPARATORS = "/\\";
#else
constexpr std::string_view PATH_SEPARATORS = "/";
#endif

Status write_state_file(const std::string& path, const StateTable& table) {
  const auto slash = path.find_last_of(PATH_SEPARATORS);
  if (slash != std::string::npos && slash > 0) {
    if (auto made = detail::create_folders(path.substr(0, slash)); !made) {
      return made;
    }
  }
  return detail::replace_file(path, serialise_state_file(table));
}

}  // namespace veskaro::shell::window_state
