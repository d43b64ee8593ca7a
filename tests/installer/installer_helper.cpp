// What the installer's checks need from inside Wine, where no host tool reaches:
//
//   installer_helper hold-window CLASS NAME
//     Owns a top-level window of that class and name, as the running program's single-instance
//     window is, but ignores WM_CLOSE: a copy that will not close. Writes "ready" once the window
//     exists and ends when its standard input closes.
//   installer_helper answer-message SECONDS BUTTON-ID
//     Waits for a message box (a dialog with that button), writes its title, its texts and its
//     buttons' texts, one a line, in UTF-8, then presses the button. Ends with 1 when none shows.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr UINT QUIT_NOW = WM_APP + 1;
constexpr DWORD POLL_MILLISECONDS = 100;

void write_line(std::wstring_view text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  bytes += '\n';
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

std::wstring window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring class_name(HWND window) {
  std::wstring name(256, L'\0');
  name.resize(static_cast<std::size_t>(
      ::GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
  return name;
}

LRESULT CALLBACK stubborn_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    return 0;  // the point of this window: it stays
  }
  if (message == QUIT_NOW) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI quit_when_input_ends(LPVOID window) {
  char byte = 0;
  DWORD read = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read != 0) {
  }
  ::PostMessageW(static_cast<HWND>(window), QUIT_NOW, 0, 0);
  return 0;
}

int hold_window(const wchar_t* window_class, const wchar_t* name) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = &stubborn_procedure;
  description.hInstance = ::GetModuleHandleW(nullptr);
  description.lpszClassName = window_class;
  if (::RegisterClassExW(&description) == 0) {
    return 2;
  }
  HWND window = ::CreateWindowExW(0, window_class, name, WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, description.hInstance, nullptr);
  if (window == nullptr) {
    return 2;
  }
  HANDLE watcher = ::CreateThread(nullptr, 0, &quit_when_input_ends, window, 0, nullptr);
  if (watcher == nullptr) {
    return 2;
  }
  ::CloseHandle(watcher);
  write_line(L"ready");
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::DispatchMessageW(&message);
  }
  ::DestroyWindow(window);
  return 0;
}

struct Search {
  int button = 0;
  HWND found = nullptr;
};

BOOL CALLBACK find_message_box(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (::IsWindowVisible(window) && class_name(window) == L"#32770" &&
      ::GetDlgItem(window, search->button) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect_child(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

int answer_message(DWORD seconds, int button) {
  Search search{button, nullptr};
  for (DWORD waited = 0; search.found == nullptr && waited < seconds * 1000;
       waited += POLL_MILLISECONDS) {
    ::EnumWindows(&find_message_box, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
      ::Sleep(POLL_MILLISECONDS);
    }
  }
  if (search.found == nullptr) {
    return 1;
  }
  write_line(L"title: " + window_text(search.found));
  std::vector<HWND> children;
  ::EnumChildWindows(search.found, &collect_child, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    const std::wstring kind = class_name(child);
    const std::wstring text = window_text(child);
    if (!text.empty() && (kind == L"Static" || kind == L"Button")) {
      write_line((kind == L"Static" ? L"text: " : L"button: ") + text);
    }
  }
  ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(search.found, button)));
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) {
    return 2;
  }
  const std::vector<std::wstring> words(arguments, arguments + count);
  ::LocalFree(arguments);
  if (words.size() == 4 && words[1] == L"hold-window") {
    return hold_window(words[2].c_str(), words[3].c_str());
  }
  if (words.size() == 4 && words[1] == L"answer-message") {
    return answer_message(std::wcstoul(words[2].c_str(), nullptr, 10),
                          static_cast<int>(std::wcstol(words[3].c_str(), nullptr, 10)));
  }
  std::fputs("usage: installer_helper hold-window CLASS NAME | answer-message SECONDS BUTTON-ID\n",
             stderr);
  return 2;
}
