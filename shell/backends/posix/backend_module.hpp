// A platform backend built as a loadable module, so that a program loads the toolkit and the
// web engine only once it knows it needs them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/backend.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::posix {

// The one symbol a backend module exports: it makes a new backend with the settings, owned by
// the caller. Programs that link the backend in call the same function.
using BackendFactory = detail::Backend* (*)(const detail::BackendSettings& settings);
inline constexpr const char* BACKEND_FACTORY_SYMBOL = "veskaro_make_backend";

// Where the module of a program at `executable` may be, in order: next to it (a build tree),
// then at `installed_from_bin` (a path relative to the program's folder) for an installed copy.
[[nodiscard]] std::vector<std::string> backend_module_candidates(
    std::string_view executable, std::string_view module_name, std::string_view installed_from_bin);

// Loads the first candidate that exists and makes its backend. The module stays loaded for the
// life of the process: its code runs until the very end.
[[nodiscard]] Result<std::unique_ptr<detail::Backend>> load_backend_module(
    const std::vector<std::string>& candidates, const detail::BackendSettings& settings = {});

// This process's executable, resolved (/proc/self/exe).
[[nodiscard]] Result<std::string> this_executable();

}  // namespace veskaro::shell::posix
