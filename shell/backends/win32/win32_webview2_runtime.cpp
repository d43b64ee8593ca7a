#include "win32_webview2_runtime.hpp"

#include <commctrl.h>

#include <utility>

#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

constexpr std::wstring_view LOADER_FILE = L"WebView2Loader.dll";
constexpr std::wstring_view MISSING_INSTRUCTION =
    L"Не найдена среда выполнения Microsoft Edge WebView2";
constexpr std::wstring_view MISSING_CONTENT =
    L"Программе нужна среда выполнения Microsoft Edge WebView2 (Microsoft Edge WebView2 "
    L"Runtime). Установите её с сайта Microsoft: "
    L"https://developer.microsoft.com/microsoft-edge/webview2/ и запустите программу снова.";
// The loader ships beside the program, so without it the installation itself is damaged.
constexpr std::wstring_view BROKEN_INSTRUCTION = L"Установка программы повреждена";
constexpr std::wstring_view BROKEN_CONTENT =
    L"Рядом с программой нет исправного файла WebView2Loader.dll. Переустановите программу.";

std::wstring executable_folder() {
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
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash + 1);
}

Error missing_runtime(const std::string& why) {
  return Error{ErrorKind::unavailable, "the Microsoft Edge WebView2 Runtime is missing: " + why};
}

Error broken_installation(const std::string& why) {
  return Error{ErrorKind::not_found, "the program's installation is broken: " + why};
}

}  // namespace

WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      create_(std::exchange(other.create_, nullptr)),
      version_(std::move(other.version_)) {}

WebView2Loader& WebView2Loader::operator=(WebView2Loader&& other) noexcept {
  if (this != &other) {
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
  return create_(nullptr, user_data_folder.c_str(), nullptr, completed);
}

void show_loader_failure_dialog(std::string_view title, const Error& failure) {
  const bool broken = failure.kind == ErrorKind::not_found;
  const std::wstring caption = widen(title);
  const std::wstring instruction(broken ? BROKEN_INSTRUCTION : MISSING_INSTRUCTION);
  const std::wstring content(broken ? BROKEN_CONTENT : MISSING_CONTENT);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = instruction.c_str();
  config.pszContent = content.c_str();
  (void)::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace veskaro::shell::win32
