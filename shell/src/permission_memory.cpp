/*
 * Keeps allow-or-deny answers to permission requests per page origin and per kind, in memory and
 * in a JSON file shaped {"origins": {origin: {kind name: "allow" or "deny"}}}. The constructor
 * loads the file once. answers_for and origins_answered only read the map, while remember changes
 * the map and then rewrites the whole file from it. Keys are always the canonical text
 * permission_origin gives, and storage access is never stored.
 */
#include "permission_memory.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform_files.hpp"
#include "url/url.hpp"

namespace veskaro::shell::detail {

namespace {

constexpr std::string_view OPAQUE_ORIGIN = "null";
constexpr const char* ORIGINS_FIELD = "origins";
constexpr std::string_view ALLOWED = "allow";
constexpr std::string_view DENIED = "deny";
constexpr int INDENT = 2;

struct KindName {
  PermissionKind kind;
  std::string_view name;
};

// This one table serves lookups in both directions; a kind missing from it gets an empty name and
// cannot be read back.
constexpr std::array<KindName, 9> KIND_NAMES = {{
    {PermissionKind::microphone, "microphone"},
    {PermissionKind::camera, "camera"},
    {PermissionKind::notifications, "notifications"},
    {PermissionKind::geolocation, "geolocation"},
    {PermissionKind::clipboard_read, "clipboard-read"},
    {PermissionKind::pointer_lock, "pointer-lock"},
    {PermissionKind::media_keys, "media-key-system"},
    {PermissionKind::device_info, "device-info"},
    {PermissionKind::storage_access, "storage-access"},
}};

Error malformed(const std::string& what) {
  return Error{ErrorKind::invalid_argument, "the permission answers file " + what};
}

// One unknown kind or bad answer fails the whole file, not just that entry; e.g. {"camera":
// "allow", "camera2": "deny"} is an error.
Result<AnswersByKind> parse_answers(const nlohmann::json& kinds) {
  if (!kinds.is_object()) {
    return malformed("holds an origin that is not an object");
  }
  AnswersByKind answers;
  for (const auto& [name, value] : kinds.items()) {
    const auto kind = permission_kind_named(name);
    if (!kind || !is_remembered_kind(*kind)) {
      return malformed("names an unknown kind: " + name);
    }
    const auto* text = value.get_ptr<const std::string*>();
    if (text == nullptr || (*text != ALLOWED && *text != DENIED)) {
      return malformed("holds an answer that is neither allow nor deny");
    }
    answers[*kind] = *text == ALLOWED;
  }
  return answers;
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) noexcept {
  for (const auto& entry : KIND_NAMES) {
    if (entry.kind == kind) {
      return entry.name;
    }
  }
  return {};
}

std::optional<PermissionKind> permission_kind_named(std::string_view name) noexcept {
  for (const auto& entry : KIND_NAMES) {
    if (entry.name == name) {
      return entry.kind;
    }
  }
  return std::nullopt;
}

// Only storage access is left out, so remember skips it and a file naming it is malformed.
bool is_remembered_kind(PermissionKind kind) noexcept {
  return kind != PermissionKind::storage_access;
}

// Turns a page address into the origin text of its parsed URL; an unparsable address, an empty
// origin or the opaque "null" gives nothing, so such pages neither read nor store answers.
std::optional<std::string> permission_origin(std::string_view page_uri) {
  const auto page = url::parse(page_uri);
  if (!page) {
    return std::nullopt;
  }
  auto origin = page->origin();
  if (origin.empty() || origin == OPAQUE_ORIGIN) {
    return std::nullopt;
  }
  return origin;
}

// Any top-level member besides "origins" makes the whole file malformed.
Result<RememberedAnswers> parse_remembered_answers(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object() || document.size() != 1 ||
      !document.contains(ORIGINS_FIELD) || !document[ORIGINS_FIELD].is_object()) {
    return malformed("is not an object with origins");
  }
  RememberedAnswers remembered;
  for (const auto& [origin, kinds] : document[ORIGINS_FIELD].items()) {
    // Only the canonical form is a key; anything else was not written by us.
    if (permission_origin(origin) != origin) {
      return malformed("holds a key that is not an origin: " + origin);
    }
    auto answers = parse_answers(kinds);
    if (!answers) {
      return answers.error();
    }
    remembered.emplace(origin, std::move(answers).value());
  }
  return remembered;
}

std::string serialise_remembered_answers(const RememberedAnswers& answers) {
  nlohmann::json origins = nlohmann::json::object();
  for (const auto& [origin, kinds] : answers) {
    nlohmann::json entry = nlohmann::json::object();
    for (const auto& [kind, allowed] : kinds) {
      entry[std::string(permission_kind_name(kind))] = allowed ? ALLOWED : DENIED;
    }
    origins[origin] = std::move(entry);
  }
  nlohmann::json document = nlohmann::json::object();
  document[ORIGINS_FIELD] = std::move(origins);
  return document.dump(INDENT) + "\n";
}

PermissionMemory::PermissionMemory(std::string path) : path_(std::move(path)) {
  // A save cut short leaves its temporary file beside the answers; a missing, malformed or
  // oversized file is the same as no answers.
  remove_stale_replacements(path_);
  if (const auto text = read_whole_file(path_)) {
    if (auto parsed = parse_remembered_answers(*text)) {
      answers_ = std::move(parsed).value();
    }
  }
}

// Every page of one origin shares its answers; returns a copy, empty when the page has no origin
// or nothing is stored for it.
AnswersByKind PermissionMemory::answers_for(std::string_view page_uri) const {
  const auto origin = permission_origin(page_uri);
  if (!origin) {
    return {};
  }
  const auto found = answers_.find(*origin);
  return found != answers_.end() ? found->second : AnswersByKind{};
}

std::vector<std::string> PermissionMemory::origins_answered(PermissionKind kind,
                                                            bool allowed) const {
  std::vector<std::string> origins;
  for (const auto& [origin, kinds] : answers_) {
    const auto found = kinds.find(kind);
    if (found != kinds.end() && found->second == allowed) {
      origins.push_back(origin);
    }
  }
  return origins;
}

Status PermissionMemory::remember(std::string_view page_uri,
                                  const std::vector<PermissionKind>& kinds, bool allowed) {
  const auto origin = permission_origin(page_uri);
  if (!origin) {
    return Error{ErrorKind::invalid_argument, "the page has no origin to remember an answer for"};
  }
  // When kinds is empty or holds only storage access, nothing is written and the call succeeds.
  bool changed = false;
  for (const auto kind : kinds) {
    if (is_remembered_kind(kind)) {
      // A later answer overwrites an earlier one; the map changes before the save, so it keeps the
      // answer even if writing fails.
      answers_[*origin][kind] = allowed;
      changed = true;
    }
  }
  if (!changed) {
    return success();
  }
  // The folder is the web view's, which may not have made it yet.
  const auto slash = path_.find_last_of("/\\");
  // slash > 0 skips a path whose only separator is its first character, such as "/answers.json",
  // where there is no folder to make.
  if (slash != std::string::npos && slash > 0) {
    if (auto made = create_folders(path_.substr(0, slash)); !made) {
      return made;
    }
  }
  return replace_file(path_, serialise_remembered_answers(answers_));
}

}  // namespace veskaro::shell::detail
