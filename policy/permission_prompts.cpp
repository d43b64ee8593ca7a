#include "policy/permission_prompts.hpp"

#include <algorithm>

#include "policy/camera_grant.hpp"
#include "url/url.hpp"

namespace veskaro {

namespace {

constexpr std::string_view OPAQUE_ORIGIN = "null";

// A page whose origin is opaque (a data: address, a sandboxed document) cannot be named to the
// user nor have an answer kept for it.
bool has_real_origin(const std::string& uri) {
  const auto page = url::parse(uri);
  return page && page->origin() != OPAQUE_ORIGIN && !page->origin().empty();
}

}  // namespace

shell::PermissionAnswer decide_permission_prompt(const shell::PermissionRequest& request) {
  if (decide_camera_grant(request) == shell::PermissionAnswer::allow) {
    return shell::PermissionAnswer::allow;
  }
  const auto kinds = shell::requested_kinds(request);
  if (!kinds || !has_real_origin(request.uri)) {
    return shell::PermissionAnswer::leave_to_webview;
  }
  const auto answer_for = [&](shell::PermissionKind kind) -> std::optional<bool> {
    const auto found = request.remembered.find(kind);
    return found != request.remembered.end() ? std::optional<bool>(found->second) : std::nullopt;
  };
  if (std::ranges::any_of(*kinds, [&](auto kind) { return answer_for(kind) == false; })) {
    return shell::PermissionAnswer::deny;
  }
  if (std::ranges::all_of(*kinds, [&](auto kind) { return answer_for(kind) == true; })) {
    return shell::PermissionAnswer::allow;
  }
  return shell::PermissionAnswer::ask;
}

}  // namespace veskaro
