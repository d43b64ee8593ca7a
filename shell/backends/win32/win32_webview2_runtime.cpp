/*
 * Loads WebView2Loader.dll from the program's folder and checks that a WebView2 runtime is
 * installed, keeping the module, its environment-creating entry point and the runtime's version in
 * a WebView2Loader that owns the module. A missing or defective loader is reported with
 * ErrorKind::not_found, and a missing runtime with ErrorKind::unavailable;
 * show_loader_failure_dialog picks its wording from that kind, and only the missing-runtime dialog
 * offers the download link. create_environment works only on a loader that load returned.
 */
#include "win32_webview2_runtime.hpp"

#include <commctrl.h>

#include <utility>

#include "win32_handle.hpp"
#include "win32_opener.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

constexpr std::wstring_view LOADER_FILE = L"WebView2Loader.dll";
constexpr std::wstring_view MISSING_INSTRUCTION =
    L"Не найдена среда выполнения Microsoft Edge WebView2";
// Around the download page's link.
constexpr std::wstring_view MISSING_CONTENT_BEFORE =
    L"Программе нужна среда выполнения Microsoft Edge WebView2 (Microsoft Edge WebView2 "
    L"Runtime). Установите её с сайта Microsoft: ";
constexpr std::wstring_view MISSING_CONTENT_AFTER = L" и запустите программу снова.";
// The loader ships beside the program, so without it the installation itself is damaged.
constexpr std::wstring_view BROKEN_INSTRUCTION = L"Установка программы повреждена";
constexpr std::wstring_view BROKEN_CONTENT =
    L"Рядом с программой нет исправного файла WebView2Loader.dll. Переустановите программу.";

std::wstring executable_folder() {
  // Starts at MAX_PATH and doubles whenever the name fills the buffer, which is how a truncated
  // name shows: 260, then 520, and so on.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  // The folder keeps its trailing separator; with no separator the result is empty and the
  // loader's bare file name is used.
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash + 1);
}

std::wstring missing_runtime_content() {
  const std::wstring page(WEBVIEW2_DOWNLOAD_PAGE);
  // The address is both the link's target and its visible text.
  return std::wstring(MISSING_CONTENT_BEFORE) + L"<a href=\"" + page + L"\">" + page + L"</a>" +
         std::wstring(MISSING_CONTENT_AFTER);
}

// Opens the clicked link in the user's browser; the dialog stays until it is closed.
HRESULT CALLBACK open_clicked_link(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  // For this notification lparam is the clicked link's address; returning S_OK leaves the dialog
  // open.
  if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
    // A failure to open leaves the address readable in the dialog.
    (void)open_with_default_handler(narrow(reinterpret_cast<LPCWSTR>(lparam)));
  }
  return S_OK;
}

Error missing_runtime(const std::string& why) {
  return Error{ErrorKind::unavailable, "the Microsoft Edge WebView2 Runtime is missing: " + why};
}

Error broken_installation(const std::string& why) {
  return Error{ErrorKind::not_found, "the program's installation is broken: " + why};
}

}  // namespace

// The source is left without a module, so its destructor frees nothing.
WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      create_(std::exchange(other.create_, nullptr)),
      version_(std::move(other.version_)) {}

WebView2Loader& WebView2Loader::operator=(WebView2Loader&& other) noexcept {
  if (this != &other) {
    // The current module is freed before the other's is taken, so it is not leaked.
    if (module_ != nullptr) {
      ::FreeLibrary(module_);
    }
    module_ = std::exchange(other.module_, nullptr);
    create_ = std::exchange(other.create_, nullptr);
    version_ = std::move(other.version_);
  }
  return *this;
}

WebView2Loader::~WebView2Loader() {
  if (module_ != nullptr) {
    ::FreeLibrary(module_);
  }
}

Result<WebView2Loader> WebView2Loader::load() {
  WebView2Loader loader;
  const std::wstring path = executable_folder() + std::wstring(LOADER_FILE);
  loader.module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader.module_ == nullptr) {
    return broken_installation("cannot load " + narrow(path) + ": " +
                               os_error_text(::GetLastError()));
  }
  loader.create_ = reinterpret_cast<decltype(create_)>(reinterpret_cast<void*>(
      ::GetProcAddress(loader.module_, "CreateCoreWebView2EnvironmentWithOptions")));
  const auto available =
      reinterpret_cast<decltype(&::GetAvailableCoreWebView2BrowserVersionString)>(
          reinterpret_cast<void*>(
              ::GetProcAddress(loader.module_, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_ == nullptr || available == nullptr) {
    return broken_installation(narrow(path) + " lacks the loader's entry points");
  }
  CoTaskText version;
  const HRESULT found = available(nullptr, version.put());
  // The version is read even on failure, so an empty string and a failed HRESULT both count as no
  // runtime.
  loader.version_ = narrow(version.get());
  if (FAILED(found) || loader.version_.empty()) {
    return missing_runtime("no installed runtime was found (" + hresult_text(found) + ")");
  }
  return loader;
}

HRESULT WebView2Loader::create_environment(
    const std::wstring& user_data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const {
  if (create_ == nullptr) {
    return E_UNEXPECTED;
  }
  // A null browser folder and null options let the loader choose the installed runtime and its
  // defaults.
  return create_(nullptr, user_data_folder.c_str(), nullptr, completed);
}

void show_loader_failure_dialog(std::string_view title, const Error& failure) {
  // not_found comes only from broken_installation, so it selects the damaged-installation text.
  const bool broken = failure.kind == ErrorKind::not_found;
  const std::wstring caption = widen(title);
  const std::wstring instruction(broken ? BROKEN_INSTRUCTION : MISSING_INSTRUCTION);
  const std::wstring content = broken ? std::wstring(BROKEN_CONTENT) : missing_runtime_content();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  if (!broken) {
    config.dwFlags |= TDF_ENABLE_HYPERLINKS;
    config.pfCallback = &open_clicked_link;
  }
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = instruction.c_str();
  config.pszContent = content.c_str();
  (void)::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace veskaro::shell::win32
