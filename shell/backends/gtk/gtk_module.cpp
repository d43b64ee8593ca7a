// The GTK backend as a loadable module: its only exported symbol makes the backend.
#include <string_view>
#include <type_traits>

#include "../posix/backend_module.hpp"
#include "gtk_backend.hpp"

extern "C" __attribute__((visibility("default"))) veskaro::shell::detail::Backend*
veskaro_make_backend() {
  return new veskaro::shell::gtk::GtkBackend();
}

// The loader looks the factory up by this name and type; a change on one side only must not
// build.
static_assert(std::string_view(veskaro::shell::posix::BACKEND_FACTORY_SYMBOL) ==
              "veskaro_make_backend");
static_assert(
    std::is_same_v<decltype(&veskaro_make_backend), veskaro::shell::posix::BackendFactory>);
