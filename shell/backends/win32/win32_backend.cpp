/*
 * Runs the shell's event loop on Windows. initialise, allowed only on the main thread, starts COM
 * as a single-threaded apartment, sets the taskbar identity, builds the profile folder under the
 * local data folder and creates a hidden message-only window. post puts each task on the heap and
 * sends it to that window, whose procedure runs and frees it on the loop thread; run dispatches
 * these messages until quit. The WebView2 loader is loaded on the first create_window and kept for
 * later windows.
 */
#include "win32_backend.hpp"

#include <objbase.h>

#include <string>
#include <utility>

#include "veskaro/shell/identity_names.hpp"
#include "win32_known_folders.hpp"
#include "win32_opener.hpp"
#include "win32_taskbar.hpp"
#include "win32_text.hpp"
#include "win32_window.hpp"

namespace veskaro::shell {
namespace detail {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<win32::Win32Backend>();
}

}  // namespace detail

namespace win32 {

namespace {

// The message number for posted tasks. WM_APP and above are free for application use, and only the
// task window receives it.
constexpr UINT RUN_TASK = WM_APP + 1;
constexpr std::wstring_view TASK_WINDOW_CLASS = L"veskaro-shell-tasks";

// Static initialisation runs on the thread that enters the program.
const DWORD PROCESS_MAIN_THREAD = ::GetCurrentThreadId();

}  // namespace

// Undoes initialise in reverse order, window before COM, and each step only if initialise got that
// far.
Win32Backend::~Win32Backend() {
  if (task_window_ != nullptr) {
    ::DestroyWindow(task_window_);
  }
  if (com_initialised_) {
    ::CoUninitialize();
  }
}

Status Win32Backend::initialise(const ShellConfiguration& configuration) {
  if (!on_main_thread()) {
    return Error{ErrorKind::not_allowed, "the event loop can only be created on the main thread"};
  }
  // WebView2 lives in a single-threaded apartment on the window thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // FAILED does not include S_FALSE, so a thread where COM was already started in this apartment
  // still succeeds, and the destructor pairs it with CoUninitialize.
  if (FAILED(com)) {
    return Error{ErrorKind::platform, "cannot start COM (" + hresult_text(com) + ")"};
  }
  com_initialised_ = true;
  // Cosmetic: without it the taskbar still shows the window, only apart from its shortcut.
  taskbar_identifier_ = widen(configuration.identifier);
  (void)set_process_taskbar_identifier(taskbar_identifier_);

  // A failure from here on returns with COM already started; the destructor still uninitialises
  // it.
  auto local = known_folder(UserFolder::data);
  if (!local) {
    return local.error();
  }
  profile_folder_ = widen(*local + "\\" + profile_folder_name(configuration.identifier));
  product_name_ = configuration.product_name;
  default_icon_ = configuration.default_window_icon;

  WNDCLASSEXW task_class{};
  task_class.cbSize = sizeof(task_class);
  task_class.lpfnWndProc = &Win32Backend::task_window_procedure;
  task_class.hInstance = ::GetModuleHandleW(nullptr);
  task_class.lpszClassName = TASK_WINDOW_CLASS.data();
  ::RegisterClassExW(&task_class);
  // HWND_MESSAGE makes a message-only window: it is never shown and exists only to receive
  // RUN_TASK.
  task_window_ = ::CreateWindowExW(0, TASK_WINDOW_CLASS.data(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, task_class.hInstance, nullptr);
  if (task_window_ == nullptr) {
    return Error{ErrorKind::platform,
                 "cannot create the event loop's window: " + os_error_text(::GetLastError())};
  }
  return success();
}

bool Win32Backend::on_main_thread() const {
  return ::GetCurrentThreadId() == PROCESS_MAIN_THREAD;
}

Result<std::unique_ptr<detail::NativeWindow>> Win32Backend::create_window(
    const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
    detail::WindowObserver observer, detail::NativeWindow* opener) {
  // The runtime is looked for only when a web view is wanted, so a later start hands off to
  // the running copy whatever the machine has.
  if (!loader_) {
    // A failed load is not stored, so the next create_window tries again and shows the dialog
    // again.
    auto loader = WebView2Loader::load();
    if (!loader) {
      // A GUI program's standard error is seen by nobody: say it where the user looks.
      show_loader_failure_dialog(product_name_, loader.error());
      return loader.error();
    }
    loader_ = std::move(loader).value();
  }
  return create_native_window(WindowContext{.loader = &loader_,
                                            .profile_folder = profile_folder_,
                                            .default_icon = default_icon_,
                                            .taskbar_identifier = taskbar_identifier_},
                              settings, extra_scripts, std::move(observer), opener);
}

Result<std::vector<Monitor>> Win32Backend::monitors() {
  std::vector<Monitor> found;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      +[](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        // Monitors are collected through the LPARAM pointer to found. A monitor whose information
        // cannot be read is skipped, and returning TRUE continues the enumeration.
        auto* list = reinterpret_cast<std::vector<Monitor>*>(data);
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(monitor, &info) != FALSE) {
          list->push_back(Monitor{
              .position = {info.rcMonitor.left, info.rcMonitor.top},
              .size = {static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                       static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)},
              .scale_factor = monitor_scale(monitor),
              .primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0,
              .name = narrow(info.szDevice),
          });
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  // An empty list, whether no monitor was reported or every one was skipped, is an error rather
  // than an empty success.
  if (found.empty()) {
    return Error{ErrorKind::unavailable, "no display"};
  }
  return found;
}

Result<PhysicalPosition> Win32Backend::cursor_position() {
  POINT point{};
  if (::GetCursorPos(&point) == FALSE) {
    return Error{ErrorKind::unavailable, "no pointer: " + os_error_text(::GetLastError())};
  }
  return PhysicalPosition{point.x, point.y};
}

Result<std::string> Win32Backend::user_folder(UserFolder folder) {
  return known_folder(folder);
}

void Win32Backend::set_activation_token(std::string /*token*/) {
  // Windows lets the copy that received a hand-off take the foreground without a token.
}

Status Win32Backend::open_url(std::string_view url) {
  return open_with_default_handler(url);
}

Status Win32Backend::reveal_item_in_dir(std::string_view path) {
  return reveal_in_folder(path);
}

void Win32Backend::run(std::function<void()> on_ready) {
  (void)post(std::move(on_ready));
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Win32Backend::quit() {
  // quitting_ is set first so that post refuses new tasks at once. WM_QUIT goes to the main
  // thread's queue, which run reads, even when quit is called from another thread.
  quitting_ = true;
  ::PostThreadMessageW(PROCESS_MAIN_THREAD, WM_QUIT, 0, 0);
}

Status Win32Backend::post(std::function<void()> task) {
  if (quitting_ || task_window_ == nullptr) {
    return Error{ErrorKind::unavailable, "the event loop has ended"};
  }
  // The message takes ownership of the boxed task: task_window_procedure deletes it after running
  // it, and if posting fails it is deleted here.
  auto* boxed = new std::function<void()>(std::move(task));
  if (::PostMessageW(task_window_, RUN_TASK, 0, reinterpret_cast<LPARAM>(boxed)) == FALSE) {
    delete boxed;
    return Error{ErrorKind::unavailable,
                 "the event loop takes no more work: " + os_error_text(::GetLastError())};
  }
  return success();  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): its window frees it
}

LRESULT CALLBACK Win32Backend::task_window_procedure(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  if (message == RUN_TASK) {
    // Takes back the pointer that post allocated and frees it once the task returns.
    const std::unique_ptr<std::function<void()>> task(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace win32
}  // namespace veskaro::shell
