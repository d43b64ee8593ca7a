// A new, private folder under the system's temporary directory, for tests that touch files.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <random>
#else
#include <unistd.h>
#endif

namespace veskaro::testing_support {

// Empty path on failure. The caller removes the folder.
inline std::filesystem::path make_temp_folder(const std::string& prefix) {
  const auto base = std::filesystem::temp_directory_path();
#if defined(_WIN32)
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto candidate = base / (prefix + "." + std::to_string(seed()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      return candidate;
    }
  }
  return {};
#else
  std::string pattern = (base / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  return pattern;
#endif
}

}  // namespace veskaro::testing_support
