#include "config/shell_configuration.hpp"

#include "config/identity.hpp"
#include "config/page_permission_set.hpp"
#include "config/site.hpp"
#include "config/window_icon.hpp"
#include "veskaro/shell/fatal.hpp"
#include "veskaro/shell/version.hpp"

// Set by the build (packaging/Packaging.cmake); a build that sets nothing is not packaged.
#ifndef VESKARO_BUNDLE_TYPE
#define VESKARO_BUNDLE_TYPE ""
#endif

namespace veskaro {

std::string_view recorded_bundle_type() noexcept {
  return VESKARO_BUNDLE_TYPE;
}

std::optional<std::string> bundle_type_from(std::string_view recorded) {
  if (recorded.empty()) {
    return std::nullopt;
  }
  return std::string(recorded);
}

shell::RgbaImage window_icon_image() noexcept {
  return {.width = WINDOW_ICON_SIZE, .height = WINDOW_ICON_SIZE, .pixels = WINDOW_ICON};
}

shell::Result<shell::ShellConfiguration> make_shell_configuration() {
  auto frontend = parse_site_url();
  if (!frontend) {
    // The address is part of the build: one that does not parse ends the process at once,
    // before any window, with no clean-up.
    shell::fail_fast(frontend.error().message);
  }
  if (auto version = shell::check_semantic_version(APP_VERSION); !version) {
    return version.error();
  }
  shell::Result<shell::ShellConfiguration> made = shell::ShellConfiguration{};
  auto& configuration = made.value();
  configuration.product_name = std::string(PRODUCT_NAME);
  configuration.identifier = std::string(APP_IDENTIFIER);
  configuration.frontend_location = std::move(*frontend);
  configuration.package.name = std::string(PRODUCT_NAME);
  configuration.package.version = std::string(APP_VERSION);
  configuration.package.bundle_type = bundle_type_from(recorded_bundle_type());
  configuration.default_window_icon = window_icon_image();
  configuration.permissions.push_back(PAGE_PERMISSION_SET());
  return made;
}

}  // namespace veskaro
