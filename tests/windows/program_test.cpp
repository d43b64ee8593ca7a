// The Windows program itself, started as a child process: a second copy's hand-off, the start
// without a WebView2 runtime, and the system services the backend reaches.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../src/backend.hpp"
#include "config/identity.hpp"
#include "veskaro/shell/identity_names.hpp"
#include "win32_handle.hpp"
#include "win32_opener.hpp"
#include "win32_text.hpp"
#include "win32_webview2_runtime.hpp"

namespace {

using veskaro::shell::win32::narrow;
using veskaro::shell::win32::UniqueHandle;
using veskaro::shell::win32::widen;

// Long enough for a loaded machine; the waits end as soon as their condition holds.
constexpr DWORD PATIENCE = 60'000;
// Milliseconds between checks in each waiting loop.
constexpr DWORD POLL = 20;
constexpr UINT CLICK_BUTTON = WM_USER + 102;  // TDM_CLICK_BUTTON

// Turns a slash-separated build path into a Z: drive path with backslashes, so "/b/app.exe"
// becomes "Z:\b\app.exe".
std::wstring program_path() {
  std::wstring path = L"Z:" + widen(VESKARO_PROGRAM_PATH);
  for (auto& c : path) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return path;
}

// info keeps the process id for window searches, process owns the process handle, and error_read
// owns the read end of the child's standard-error pipe.
struct Child {
  PROCESS_INFORMATION info{};
  UniqueHandle process;
  UniqueHandle error_read;
};

// Starts the program with its standard error on a pipe.
Child start_program(const std::wstring& arguments, const std::wstring& program = program_path()) {
  Child child;
  // The pipe is created inheritable so the write end can reach the child. The read end is then
  // made non-inheritable, so only the write end is passed on.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  EXPECT_TRUE(::CreatePipe(&read, &write, &inherit, 0));
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write;
  // The program path is quoted and the arguments are appended as given, so callers start them with
  // a space, as in L" --flag".
  std::wstring command = L"\"" + program + L"\"" + arguments;
  EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &child.info));
  ::CloseHandle(write);
  ::CloseHandle(child.info.hThread);
  child.process = UniqueHandle(child.info.hProcess);
  child.error_read = UniqueHandle(read);
  return child;
}

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // Reading stops when ReadFile fails or returns 0 bytes, which happens after every write end is
  // closed.
  while (::ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) != FALSE && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

void pump_messages() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Waits for the process to end, answering sent messages meanwhile; its exit status.
DWORD wait_for_exit(HANDLE process) {
  const DWORD start = ::GetTickCount();
  while (::MsgWaitForMultipleObjects(1, &process, FALSE, POLL, QS_ALLINPUT) != WAIT_OBJECT_0) {
    pump_messages();
    if (::GetTickCount() - start > PATIENCE) {
      ::TerminateProcess(process, 1);
      ADD_FAILURE() << "the program did not end";
      break;
    }
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process, &status);
  return status;
}

struct Found {
  DWORD process = 0;
  std::vector<HWND> windows;
};

// The visible top-level windows of a process.
std::vector<HWND> visible_windows_of(DWORD process) {
  // Found reaches the callback through the LPARAM, because the unary plus turns the captureless
  // lambda into the plain function pointer EnumWindows needs.
  Found found{process, {}};
  ::EnumWindows(
      +[](HWND window, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<Found*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == f->process && ::IsWindowVisible(window) != FALSE) {
          f->windows.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

std::wstring title_of(HWND window) {
  wchar_t title[256] = {};
  ::GetWindowTextW(window, title, 256);
  return title;
}

// The child's visible window titled with the product's name (its missing-runtime dialog), or
// null when none came up in time or the child ended first.
HWND wait_for_product_dialog(const Child& child) {
  const DWORD start = ::GetTickCount();
  // Each round waits up to POLL for the child to end and stops early once it has. It then scans
  // the child's visible windows for the product title.
  while (::GetTickCount() - start < PATIENCE &&
         ::WaitForSingleObject(child.process.get(), POLL) == WAIT_TIMEOUT) {
    for (HWND window : visible_windows_of(child.info.dwProcessId)) {
      if (title_of(window) == widen(veskaro::PRODUCT_NAME)) {
        return window;
      }
    }
  }
  return nullptr;
}

// The running copy's side of the hand-off, built from the protocol's names alone: records each
// WM_COPYDATA exactly as it arrives.
struct RawReceiver {
  struct Message {
    ULONG_PTR id;
    std::string bytes;
  };
  // The window procedure is a captureless function with no pointer to its object, so messages land
  // in this static list. The destructor clears it so the next test starts empty.
  static inline std::vector<Message> received;

  UniqueHandle mutex;
  HWND window = nullptr;

  RawReceiver() {
    const auto names = veskaro::shell::single_instance_names(veskaro::APP_IDENTIFIER);
    // The mutex is created with initial ownership under the protocol's names, so this process
    // stands in for an already running first copy.
    mutex = UniqueHandle(::CreateMutexW(nullptr, TRUE, widen(names.mutex).c_str()));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    // Stores dwData and exactly cbData bytes, any trailing NUL included, and returns TRUE to
    // report the message as taken.
    window_class.lpfnWndProc = +[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        received.push_back(
            {data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData)});
        return TRUE;
      }
      return ::DefWindowProcW(w, m, wp, lp);
    };
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    const std::wstring class_name = widen(names.window_class);
    window_class.lpszClassName = class_name.c_str();
    ::RegisterClassExW(&window_class);
    // The extended styles and zero size match what the single-instance test checks on the real
    // receiving window.
    window =
        ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                          class_name.c_str(), widen(names.window_name).c_str(), 0, 0, 0, 0, 0,
                          nullptr, nullptr, window_class.hInstance, nullptr);
  }
  // The mutex, the window class name and the static list belong to one live receiver, so the
  // object can be neither copied nor moved.
  RawReceiver(const RawReceiver&) = delete;
  RawReceiver& operator=(const RawReceiver&) = delete;
  RawReceiver(RawReceiver&&) = delete;
  RawReceiver& operator=(RawReceiver&&) = delete;
  // The window is destroyed first, because a class cannot be unregistered while windows of it
  // still exist.
  ~RawReceiver() {
    ::DestroyWindow(window);
    const auto names = veskaro::shell::single_instance_names(veskaro::APP_IDENTIFIER);
    ::UnregisterClassW(widen(names.window_class).c_str(), ::GetModuleHandleW(nullptr));
    received.clear();
  }
};

TEST(WindowsProgram, ASecondCopySendsTheExactMessageEndsWithZeroAndShowsNothing) {
  RawReceiver first;
  ASSERT_NE(first.window, nullptr);
  auto child = start_program(L" --flag \"a|b\" https://example.com/x");
  bool showed_a_window = false;
  const DWORD start = ::GetTickCount();
  HANDLE process = child.process.get();
  // The loop ends when the child exits or patience runs out. Pumping is required, because a
  // message the child sends to first.window is delivered only while this thread processes
  // messages.
  while (::MsgWaitForMultipleObjects(1, &process, FALSE, POLL, QS_ALLINPUT) != WAIT_OBJECT_0 &&
         ::GetTickCount() - start < PATIENCE) {
    pump_messages();
    showed_a_window = showed_a_window || !visible_windows_of(child.info.dwProcessId).empty();
  }
  pump_messages();
  // Starts at 1 so that a failed GetExitCodeProcess cannot pass as a clean exit.
  DWORD status = 1;
  ::GetExitCodeProcess(process, &status);
  EXPECT_EQ(status, 0U);
  EXPECT_FALSE(showed_a_window);
  EXPECT_EQ(read_all(child.error_read.get()), "");

  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  // The expected bytes are the working folder, the program path and each argument, joined by '|'
  // and ended by one counted NUL. The quoted argument "a|b" appears as a|b, indistinguishable from
  // two separate arguments.
  const std::string expected =
      narrow(folder) + "|" + narrow(program_path()) + "|--flag|a|b|https://example.com/x" + '\0';
  ASSERT_EQ(RawReceiver::received.size(), 1U);
  // This must be the same id the receiving window accepts in
  // MalformedHandoffsLeaveTheRunningCopyRunning, where 1541 is refused.
  EXPECT_EQ(RawReceiver::received[0].id, 1542U);
  EXPECT_EQ(RawReceiver::received[0].bytes, expected);
}

TEST(WindowsProgram, WithoutARuntimeItSaysSoInADialogThenEndsAbnormallyWithTheLine) {
  auto child = start_program(L"");
  HWND dialog = wait_for_product_dialog(child);
  ASSERT_NE(dialog, nullptr) << "no dialog titled " << veskaro::PRODUCT_NAME;
  ::SendMessageW(dialog, CLICK_BUTTON, IDOK, 0);
  const DWORD status = wait_for_exit(child.process.get());
  EXPECT_NE(status, 0U);
  const std::string errors = read_all(child.error_read.get());
  const std::string prefix =
      "Failed to setup app: error encountered during setup hook: "
      "the Microsoft Edge WebView2 Runtime is missing: ";
  // rfind with position 0 only matches at the start, so this checks that the errors begin with the
  // prefix.
  EXPECT_EQ(errors.rfind(prefix, 0), 0U) << errors;
  // Exactly one newline, as the very last character.
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  EXPECT_TRUE(visible_windows_of(child.info.dwProcessId).empty());
}

// The texts of a dialog's controls, joined.
std::wstring texts_of(HWND dialog) {
  std::wstring texts;
  ::EnumChildWindows(
      dialog,
      +[](HWND control, LPARAM joined) -> BOOL {
        wchar_t text[1024] = {};
        ::GetWindowTextW(control, text, 1024);
        reinterpret_cast<std::wstring*>(joined)->append(text).append(L"\n");
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The text of the file the test run's recording browser appends each address to, once it names
// the address or the patience runs out.
std::string wait_for_opened(const char* log, const std::string& address) {
  // The whole file is reread after each sleep. The last text read is returned even if the address
  // never appeared, so the caller's own check reports it.
  std::string seen;
  const DWORD start = ::GetTickCount();
  while (seen.find(address) == std::string::npos && ::GetTickCount() - start < PATIENCE) {
    ::Sleep(POLL);
    std::ifstream in(std::string("Z:") + log);
    std::ostringstream text;
    text << in.rdbuf();
    seen = text.str();
  }
  return seen;
}

// The link is pressed with the keyboard: focus moves to its first link, and Return follows it.
TEST(WindowsProgram, TheMissingRuntimeDialogLinksToTheDownloadPage) {
  const char* log = std::getenv("VESKARO_OPENER_LOG");
  if (log == nullptr) {
    GTEST_SKIP() << "the test run registers no recording handler";
  }
  // The program starts with no arguments, and its missing-runtime dialog is the one the link must
  // be in.
  auto child = start_program(L"");
  HWND dialog = wait_for_product_dialog(child);
  ASSERT_NE(dialog, nullptr) << "no dialog titled " << veskaro::PRODUCT_NAME;
  HWND link = ::FindWindowExW(dialog, nullptr, L"SysLink", nullptr);
  EXPECT_NE(link, nullptr) << "no link in the dialog";
  if (link != nullptr) {
    ::SendMessageW(link, WM_SETFOCUS, 0, 0);
    ::PostMessageW(link, WM_KEYDOWN, VK_RETURN, 0);
    const std::string page = narrow(veskaro::shell::win32::WEBVIEW2_DOWNLOAD_PAGE);
    const std::string seen = wait_for_opened(log, page);
    EXPECT_NE(seen.find(page), std::string::npos) << seen;
  }
  // Following the link must not close the dialog; the test then presses OK and expects an abnormal
  // exit.
  EXPECT_EQ(::IsWindow(dialog), TRUE) << "following the link keeps the dialog up";
  ::SendMessageW(dialog, CLICK_BUTTON, IDOK, 0);
  EXPECT_NE(wait_for_exit(child.process.get()), 0U);
}

TEST(WindowsProgram, WithoutItsLoaderItSaysTheInstallationIsBroken) {
  wchar_t temporary[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temporary);
  // A fixed folder name. CopyFileW with FALSE overwrites a copy left behind by an earlier run.
  const std::wstring folder = std::wstring(temporary) + L"veskaro-without-loader";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring alone = folder + L"\\veskaro-desktop.exe";
  ASSERT_TRUE(::CopyFileW(program_path().c_str(), alone.c_str(), FALSE));
  auto child = start_program(L"", alone);
  HWND dialog = wait_for_product_dialog(child);
  ASSERT_NE(dialog, nullptr) << "no dialog titled " << veskaro::PRODUCT_NAME;
  // The texts are collected before OK is pressed, while the dialog's controls still exist.
  const std::wstring texts = texts_of(dialog);
  ::SendMessageW(dialog, CLICK_BUTTON, IDOK, 0);
  EXPECT_NE(texts.find(L"Установка программы повреждена"), std::wstring::npos);
  // This dialog must show the expected phrase and must not mention the WebView2 Runtime.
  EXPECT_EQ(texts.find(L"WebView2 Runtime"), std::wstring::npos);
  EXPECT_NE(wait_for_exit(child.process.get()), 0U);
  const std::string errors = read_all(child.error_read.get());
  EXPECT_EQ(errors.rfind("Failed to setup app: error encountered during setup hook: "
                         "the program's installation is broken: cannot load ",
                         0),
            0U)
      << errors;
  ::DeleteFileW(alone.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

// Without a runtime the program waits on its dialog; its hand-off window is up by then.
TEST(WindowsProgram, MalformedHandoffsLeaveTheRunningCopyRunning) {
  // The child is started and left on its dialog, and its receiving window is found by the
  // protocol's class and window names.
  auto child = start_program(L"");
  HWND dialog = wait_for_product_dialog(child);
  ASSERT_NE(dialog, nullptr);
  const auto names = veskaro::shell::single_instance_names(veskaro::APP_IDENTIFIER);
  HWND receiver =
      ::FindWindowW(widen(names.window_class).c_str(), widen(names.window_name).c_str());
  ASSERT_NE(receiver, nullptr);

  // Each payload breaks one rule: no NUL, zero size, a different id, or a size of 3 that leaves
  // the NUL beyond the readable bytes. Only the last is well formed and must return TRUE.
  const std::string unterminated = "C:\\x|prog.exe";
  const std::string other = std::string("C:\\y|p") + '\0';
  const std::string well_formed = std::string("C:\\z|prog.exe|--x") + '\0';
  const struct {
    const char* name;
    ULONG_PTR id;
    const std::string* text;
    DWORD size;
    LRESULT taken;
  } messages[] = {
      {"no NUL", 1542, &unterminated, static_cast<DWORD>(unterminated.size()), FALSE},
      {"empty", 1542, &other, 0, FALSE},
      {"another id", 1541, &other, static_cast<DWORD>(other.size()), FALSE},
      {"cut before the NUL", 1542, &well_formed, 3, FALSE},
      {"well formed", 1542, &well_formed, static_cast<DWORD>(well_formed.size()), TRUE},
  };
  for (const auto& m : messages) {
    COPYDATASTRUCT data{};
    data.dwData = m.id;
    data.cbData = m.size;
    data.lpData = const_cast<char*>(m.text->data());
    EXPECT_EQ(::SendMessageW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), m.taken)
        << m.name;
    // A zero-millisecond wait must time out, meaning the child is still running after each
    // message.
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the running copy ended after: " << m.name;
  }
  EXPECT_EQ(::IsWindow(dialog), TRUE);
  ::SendMessageW(dialog, CLICK_BUTTON, IDOK, 0);
  EXPECT_NE(wait_for_exit(child.process.get()), 0U);
}

TEST(WindowsBackend, TheStateFolderIsTheRoamingKnownFolder) {
  auto backend = veskaro::shell::detail::make_backend();
  PWSTR roaming = nullptr;
  // SHGetKnownFolderPath allocates the path, so it is narrowed first and then freed with
  // CoTaskMemFree.
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming), S_OK);
  const std::string expected = narrow(roaming);
  ::CoTaskMemFree(roaming);
  const auto config = backend->user_folder(veskaro::shell::UserFolder::config);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(*config, expected);
  const char* appdata = std::getenv("APPDATA");
  ASSERT_NE(appdata, nullptr);
  // The config folder must also equal the APPDATA environment variable, which must be set.
  EXPECT_EQ(*config, appdata);
}

// The browser Wine starts for web addresses is pointed at a recording script by the test run.
TEST(WindowsBackend, TheOpenerHandsTheAddressToTheRegisteredHandler) {
  const char* log = std::getenv("VESKARO_OPENER_LOG");
  if (log == nullptr) {
    GTEST_SKIP() << "the test run registers no recording handler";
  }
  const std::string address = "https://example.com/opened?x=1";
  ASSERT_TRUE(veskaro::shell::win32::open_with_default_handler(address).ok());
  const std::string seen = wait_for_opened(log, address);
  EXPECT_NE(seen.find(address), std::string::npos) << seen;

  // An unknown scheme must fail, and its message must carry the " (os error " part.
  const auto refused = veskaro::shell::win32::open_with_default_handler("nosuchscheme:x");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find(" (os error "), std::string::npos)
      << refused.error().message;
}

}  // namespace

namespace {

// Wine's file manager starts and lingers until the test run stops Wine.
TEST(WindowsBackend, RevealingShowsAnExistingFileAndRefusesAMissingOne) {
  // The shell call runs in a single-threaded apartment, balanced by CoUninitialize at the end.
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  wchar_t folder[MAX_PATH + 1] = {};
  // The buffer has room for MAX_PATH + 1 characters, and a result of 0 means GetTempPathW failed.
  ASSERT_NE(::GetTempPathW(MAX_PATH + 1, folder), 0U);
  // The process id in the name keeps concurrent runs from sharing one file.
  const std::wstring file = std::wstring(folder) + L"veskaro-reveal-" +
                            std::to_wstring(::GetCurrentProcessId()) + L".txt";
  { std::ofstream(file.c_str()) << "x"; }
  EXPECT_TRUE(veskaro::shell::win32::reveal_in_folder(narrow(file)).ok());
  ::DeleteFileW(file.c_str());
  // The file is deleted first, and a name that never existed must be refused.
  EXPECT_FALSE(veskaro::shell::win32::reveal_in_folder(narrow(file) + ".none").ok());
  ::CoUninitialize();
}

}  // namespace
