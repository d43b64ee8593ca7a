#include "config/shell_configuration.hpp"

#include "config/identity.hpp"
#include "config/main_window.hpp"
#include "config/page_permission_set.hpp"
#include "config/window_icon.hpp"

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
  auto frontend = url::parse(SITE_URL);
  if (!frontend) {
    return shell::Error{shell::ErrorKind::invalid_argument,
                        "the front-end address '" + std::string(SITE_URL) + "' does not parse"};
  }
  auto version = shell::SemanticVersion::parse(APP_VERSION);
  if (!version) {
    return version.error();
  }
  shell::Result<shell::ShellConfiguration> made = shell::ShellConfiguration{};
  auto& configuration = made.value();
  configuration.product_name = std::string(PRODUCT_NAME);
  configuration.version = std::string(APP_VERSION);
  configuration.identifier = std::string(APP_IDENTIFIER);
  configuration.frontend_location = std::move(*frontend);
  configuration.package.name = std::string(PRODUCT_NAME);
  configuration.package.version = std::move(version).value();
  configuration.package.authors = std::string(PACKAGE_AUTHORS);
  configuration.package.description = std::string(PACKAGE_DESCRIPTION);
  configuration.package.package_name = std::string(PACKAGE_NAME);
  configuration.package.bundle_type = bundle_type_from(recorded_bundle_type());
  configuration.default_window_icon = window_icon_image();
  configuration.bundle_icons.assign(BUNDLE_ICONS.begin(), BUNDLE_ICONS.end());
  configuration.permissions.push_back(PAGE_PERMISSION_SET());
  return made;
}

}  // namespace veskaro
