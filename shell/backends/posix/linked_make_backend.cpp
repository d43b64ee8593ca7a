// The backend of programs that link it in (tests, sanitizer builds): the same deferred start-up
// as the program's, which makes the backend only once the single-instance guard has let this
// copy go on; the maker is the module's factory, called directly.
#include "backend_module.hpp"
#include "deferred_backend.hpp"

extern "C" veskaro::shell::detail::Backend* veskaro_make_backend(
    const veskaro::shell::detail::BackendSettings& settings);

// Off, unless the program links the test object whose strong definition answers true
// (gtk_mock_capture_devices.cpp).
extern "C" __attribute__((weak)) bool veskaro_mock_capture_devices() {
  return false;
}

namespace veskaro::shell::detail {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<posix::DeferredBackend>([]() -> Result<std::unique_ptr<Backend>> {
    const BackendSettings settings{.mock_capture_devices = veskaro_mock_capture_devices()};
    return std::unique_ptr<Backend>(veskaro_make_backend(settings));
  });
}

}  // namespace veskaro::shell::detail
