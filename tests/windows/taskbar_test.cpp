// The taskbar's grouping identifier on a window, read back through the window's property store
// where the system keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include <propidl.h>
#include <propsys.h>
#include <shellapi.h>

#include <string>

#include "win32_com.hpp"
#include "win32_taskbar.hpp"

namespace {

using veskaro::shell::win32::ComPtr;

// PKEY_AppUserModel_ID, spelled out apart from the program's so that a wrong key there fails.
constexpr PROPERTYKEY APP_USER_MODEL_ID_KEY{
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
constexpr wchar_t IDENTIFIER[] = L"ru.veskaro.desktop";

TEST(TaskbarIdentifier, AWindowCarriesTheOneItIsGiven) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"taskbar", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const auto set = veskaro::shell::win32::set_window_taskbar_identifier(window, IDENTIFIER);
  ASSERT_TRUE(set) << set.error().message;

  ComPtr<IPropertyStore> store;
  ASSERT_HRESULT_SUCCEEDED(::SHGetPropertyStoreForWindow(window, __uuidof(IPropertyStore),
                                                         reinterpret_cast<void**>(store.put())));
  PROPVARIANT value{};
  const HRESULT read = store->GetValue(APP_USER_MODEL_ID_KEY, &value);
  ::DestroyWindow(window);
  if (read == E_NOTIMPL) {
    GTEST_SKIP() << "this system's window property store takes values but keeps none (Wine)";
  }
  ASSERT_HRESULT_SUCCEEDED(read);
  ASSERT_EQ(value.vt, VT_LPWSTR);
  EXPECT_EQ(std::wstring(value.pwszVal), IDENTIFIER);
  ::PropVariantClear(&value);
}

}  // namespace
