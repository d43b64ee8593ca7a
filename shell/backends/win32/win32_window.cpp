#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {
constexpr double kBaseDpi = 96.0;
}  // namespace

double monitor_scale(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto get_dpi = shcore == nullptr ? nullptr
                                         : reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
                                               ::GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT x = 0;
  UINT y = 0;
  if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x != 0) {
    return static_cast<double>(x) / kBaseDpi;
  }
  return 1.0;
}

Result<std::unique_ptr<detail::NativeWindow>> create_native_window(
    const WindowContext& /*context*/, const WindowSettings& /*settings*/,
    const std::vector<InitializationScript>& /*extra_scripts*/, detail::WindowObserver /*observer*/,
    detail::NativeWindow* /*opener*/) {
  return Error{ErrorKind::unavailable, "windows are not built on this backend yet"};
}

}  // namespace veskaro::shell::win32
