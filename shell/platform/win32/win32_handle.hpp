// Owners for Win32 handles: one release per handle, on every path out.
#pragma once

#include <windows.h>

#include <objbase.h>

#include "../../src/handle.hpp"

namespace veskaro::shell::win32 {

namespace release {
inline void kernel_handle(HANDLE handle) noexcept {
  ::CloseHandle(handle);
}
inline void icon(HICON icon) noexcept {
  ::DestroyIcon(icon);
}
template <class Object>
inline void gdi_object(Object object) noexcept {
  ::DeleteObject(object);
}
inline void co_task_text(wchar_t* text) noexcept {
  ::CoTaskMemFree(text);
}
}  // namespace release

// A kernel handle (a file, a mutex) closed on destruction.
using UniqueHandle = detail::Handle<HANDLE, release::kernel_handle>;
// What the calls that answer INVALID_HANDLE_VALUE on failure return, owned: none on failure.
[[nodiscard]] inline UniqueHandle own_handle(HANDLE handle) noexcept {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}
using IconHandle = detail::Handle<HICON, release::icon>;
using BrushHandle = detail::Handle<HBRUSH, release::gdi_object<HBRUSH>>;
using BitmapHandle = detail::Handle<HBITMAP, release::gdi_object<HBITMAP>>;
// Text the system allocated for the caller with CoTaskMemAlloc (paths, addresses, JSON).
using CoTaskText = detail::Handle<wchar_t*, release::co_task_text>;

}  // namespace veskaro::shell::win32
