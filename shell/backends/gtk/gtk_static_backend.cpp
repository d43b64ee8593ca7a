// Builds that link the toolkit into the program itself (the display tests) use the backend
// directly.
#include "gtk_backend.hpp"

namespace veskaro::shell::detail {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<gtk::GtkBackend>();
}

}  // namespace veskaro::shell::detail
