// The app theme Windows applications follow: the personalisation setting "AppsUseLightTheme",
// whose changes Windows announces with WM_SETTINGCHANGE "ImmersiveColorSet".
#include <windows.h>

#include <string_view>

#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

constexpr std::wstring_view PERSONALIZE_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr std::wstring_view APPS_USE_LIGHT_THEME = L"AppsUseLightTheme";
constexpr std::wstring_view THEME_SETTING = L"ImmersiveColorSet";

}  // namespace

Theme system_app_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  // Missing (older systems, a fresh profile) means the light theme.
  if (::RegGetValueW(HKEY_CURRENT_USER, PERSONALIZE_KEY.data(), APPS_USE_LIGHT_THEME.data(),
                     RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    return Theme::light;
  }
  return light == 0 ? Theme::dark : Theme::light;
}

bool names_app_theme_change(LPARAM setting) {
  const auto* name = reinterpret_cast<const wchar_t*>(setting);
  return name != nullptr && THEME_SETTING == name;
}

}  // namespace veskaro::shell::win32
