/*
 * Gives the process and single windows the taskbar grouping identifier, calling shell32 entry
 * points found at run time instead of imported ones. Each function returns an "unavailable" error
 * when its entry point cannot be found, a platform error carrying the HRESULT when the call fails,
 * and success otherwise.
 */
#include "win32_taskbar.hpp"

#include <propidl.h>
#include <propsys.h>

#include "win32_com.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

// PKEY_AppUserModel_ID, written out so that nothing links the property system's library.
constexpr PROPERTYKEY APP_USER_MODEL_ID_KEY{
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

template <typename Function>
Function shell_function(const char* name) {
  // GetModuleHandleW only finds an already loaded module and never loads one, so in a process
  // without shell32 both setters report "unavailable".
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  return shell == nullptr
             ? nullptr
             : reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(shell, name)));
}

// For example "cannot open the window's property store (" followed by the HRESULT's text and ")".
Status failure(const char* what, HRESULT code) {
  return Error{ErrorKind::platform, std::string(what) + " (" + hresult_text(code) + ")"};
}

}  // namespace

Status set_process_taskbar_identifier(const std::wstring& identifier) {
  using SetIdentifier = HRESULT(WINAPI*)(PCWSTR);
  const auto set = shell_function<SetIdentifier>("SetCurrentProcessExplicitAppUserModelID");
  if (set == nullptr) {
    return Error{ErrorKind::unavailable, "this system has no taskbar identifier for processes"};
  }
  const HRESULT result = set(identifier.c_str());
  return FAILED(result) ? failure("cannot set the process's taskbar identifier", result)
                        : success();
}

Status set_window_taskbar_identifier(HWND window, const std::wstring& identifier) {
  using GetStore = HRESULT(WINAPI*)(HWND, REFIID, void**);
  const auto get_store = shell_function<GetStore>("SHGetPropertyStoreForWindow");
  if (get_store == nullptr) {
    return Error{ErrorKind::unavailable, "this system has no property store for windows"};
  }
  ComPtr<IPropertyStore> store;
  // The store arrives through the ComPtr's slot, which releases it when the function returns,
  // whether SetValue succeeds or fails.
  HRESULT result =
      get_store(window, __uuidof(IPropertyStore), reinterpret_cast<void**>(store.put()));
  if (FAILED(result)) {
    return failure("cannot open the window's property store", result);
  }
  // The store copies the value; the text stays ours.
  PROPVARIANT value{};
  value.vt = VT_LPWSTR;
  // The cast is needed only because PROPVARIANT's field is not const; the value is never cleared,
  // since the text belongs to `identifier`.
  value.pwszVal = const_cast<wchar_t*>(identifier.c_str());
  result = store->SetValue(APP_USER_MODEL_ID_KEY, value);
  return FAILED(result) ? failure("cannot set the window's taskbar identifier", result) : success();
}

}  // namespace veskaro::shell::win32
