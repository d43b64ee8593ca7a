// The user's answers to permission prompts, per origin and kind, kept in a small file in the web
// view's profile folder for as long as that profile lives.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::detail {

inline constexpr std::string_view PERMISSION_ANSWERS_FILE_NAME = "permission-answers.json";

// The names the file and the Permissions API (navigator.permissions.query) use.
[[nodiscard]] std::string_view permission_kind_name(PermissionKind kind) noexcept;
[[nodiscard]] std::optional<PermissionKind> permission_kind_named(std::string_view name) noexcept;

// Storage access is a question about two sites at once (the embedded one and the page), so one
// answer is not kept for the page's origin alone: it is asked each time.
[[nodiscard]] bool is_remembered_kind(PermissionKind kind) noexcept;

// The key answers are kept under: the page's serialised origin. None for an address that does not
// parse or whose origin is opaque ("null"), which would lump unrelated pages together.
[[nodiscard]] std::optional<std::string> permission_origin(std::string_view page_uri);

using AnswersByKind = std::map<PermissionKind, bool>;  // true: allowed
using RememberedAnswers = std::map<std::string, AnswersByKind, std::less<>>;

// Strict: anything but the exact shape written by serialise_remembered_answers gives nothing.
[[nodiscard]] Result<RememberedAnswers> parse_remembered_answers(std::string_view text);
[[nodiscard]] std::string serialise_remembered_answers(const RememberedAnswers& answers);

class PermissionMemory {
 public:
  // Reads the file at once; a missing or bad file means nothing is remembered.
  explicit PermissionMemory(std::string path);

  [[nodiscard]] AnswersByKind answers_for(std::string_view page_uri) const;
  // The origins whose answer for the kind is `allowed`.
  [[nodiscard]] std::vector<std::string> origins_answered(PermissionKind kind, bool allowed) const;
  // Keeps the answer for every kind that is remembered, and rewrites the file as one step.
  Status remember(std::string_view page_uri, const std::vector<PermissionKind>& kinds,
                  bool allowed);

 private:
  std::string path_;
  RememberedAnswers answers_;
};

}  // namespace veskaro::shell::detail
