// The user's standard folders, by role. Each platform maps them to its own (XDG base and user
// directories on Linux, known folders on Windows).
#pragma once

#include <cstdint>

namespace veskaro::shell {

enum class UserFolder : std::uint8_t {
  home,
  desktop,
  documents,
  downloads,
  pictures,
  music,
  videos,
  config,  // per-user settings (XDG_CONFIG_HOME; Windows: roaming application data)
  data,    // per-user data (XDG_DATA_HOME; Windows: local application data)
  cache,   // per-user cache (XDG_CACHE_HOME; Windows: local application data)
  temp,
};

}  // namespace veskaro::shell
