// The one configuration record the application hands to the shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro {

// Builds the record from the built-in constants. Fails only for a defective build
// (a site address or version text that does not parse).
[[nodiscard]] shell::Result<shell::ShellConfiguration> make_shell_configuration();

[[nodiscard]] shell::RgbaImage window_icon_image() noexcept;

// How the build says this copy is installed ("deb"); the empty text when it is not packaged.
[[nodiscard]] std::string_view recorded_bundle_type() noexcept;
// The package information's bundle type for what the build recorded: none for the empty text.
[[nodiscard]] std::optional<std::string> bundle_type_from(std::string_view recorded);

}  // namespace veskaro
