// What the application tells the shell about itself when it is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "veskaro/shell/page_commands.hpp"

namespace veskaro::shell {

struct PackageInformation {
  std::string name;
  // SemVer text (veskaro/shell/version.hpp), as pages are told it.
  std::string version;
  // How this copy was installed ("deb" for the Debian package); none for a copy run from a build.
  std::optional<std::string> bundle_type;
};

// Raw pixels, 4 bytes each (red, green, blue, alpha), rows top to bottom with no gap.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

struct ShellConfiguration {
  std::string product_name;
  // Names per-user folders and system objects; used verbatim.
  std::string identifier;
  // Where the application's own pages live. The shell serves no files of its own.
  url::Url frontend_location;
  PackageInformation package;
  // Every window that names no icon of its own shows this one.
  RgbaImage default_window_icon;
  // Which page may call which native command; nothing is granted that is not listed.
  std::vector<PermissionSet> permissions;
};

}  // namespace veskaro::shell
