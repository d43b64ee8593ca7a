// The program's backend: the toolkit's module is found next to the program (a build tree) or
// where the package installs it, and loaded only once the application is built for real. The
// program never asks for fake capture devices.
#include "backend_module.hpp"
#include "deferred_backend.hpp"

namespace veskaro::shell::detail {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<posix::DeferredBackend>([]() -> Result<std::unique_ptr<Backend>> {
    auto executable = posix::this_executable();
    if (!executable) {
      return executable.error();
    }
    return posix::load_backend_module(posix::backend_module_candidates(
        *executable, VESKARO_BACKEND_MODULE_NAME, VESKARO_BACKEND_MODULE_FROM_BIN));
  });
}

}  // namespace veskaro::shell::detail
