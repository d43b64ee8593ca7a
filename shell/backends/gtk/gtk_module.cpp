// The GTK backend's factory: the module's only exported symbol, and what programs that link the
// backend in call.
#include <string_view>
#include <type_traits>

#include "../posix/backend_module.hpp"
#include "gtk_backend.hpp"

extern "C" __attribute__((visibility("default"))) veskaro::shell::detail::Backend*
veskaro_make_backend(const veskaro::shell::detail::BackendSettings& settings) {
  return new veskaro::shell::gtk::GtkBackend(settings);
}

// The loader looks the factory up by this name and type; a change on one side only must not
// build.
static_assert(std::string_view(veskaro::shell::posix::BACKEND_FACTORY_SYMBOL) ==
              "veskaro_make_backend");
static_assert(
    std::is_same_v<decltype(&veskaro_make_backend), veskaro::shell::posix::BackendFactory>);
