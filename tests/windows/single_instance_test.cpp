// The single-instance guard in one process: what the receiving window takes and what it drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_instance_lock.hpp"
#include "win32_text.hpp"

namespace {

using veskaro::shell::single_instance_names;
using veskaro::shell::SingleInstanceNames;
using veskaro::shell::detail::InstanceRole;
using veskaro::shell::detail::SecondInstance;
using veskaro::shell::win32::claim_instance;
using veskaro::shell::win32::HANDOFF_COPYDATA_ID;
using veskaro::shell::win32::widen;

// Names of this test's own, so a running program is never disturbed.
SingleInstanceNames test_names() {
  // The process id in the identifier keeps this test's mutex and window apart from any running
  // program and from other test processes.
  return single_instance_names("ru.veskaro.desktop.test-" +
                               std::to_string(::GetCurrentProcessId()));
}

// SendMessageW is synchronous, so the receiver's answer comes back as the result. The const_cast
// only fits the non-const lpData field.
LRESULT send(HWND window, ULONG_PTR id, const void* data, DWORD size) {
  COPYDATASTRUCT message{};
  message.dwData = id;
  message.cbData = size;
  message.lpData = const_cast<void*>(data);
  return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message));
}

TEST(Win32SingleInstance, TheFirstCopyListensWithTheProtocolsWindow) {
  const auto names = test_names();
  std::vector<SecondInstance> received;
  auto claim =
      claim_instance(names, [&](const SecondInstance& start) { received.push_back(start); });
  ASSERT_TRUE(claim.ok()) << claim.error().message;
  EXPECT_EQ(claim->role, InstanceRole::first);
  ASSERT_NE(claim->guard, nullptr);

  // The window found by the protocol's names must be the guard's own window.
  HWND window = ::FindWindowW(widen(names.window_class).c_str(), widen(names.window_name).c_str());
  ASSERT_EQ(window, claim->guard->window());
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  const DWORD wanted_ex = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
  EXPECT_EQ(ex_style & wanted_ex, wanted_ex);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  // The window must be a visible popup, yet it is given no area: width and height are both 0.
  EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE), static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  RECT area{};
  ::GetWindowRect(window, &area);
  EXPECT_EQ(area.right - area.left, 0);
  EXPECT_EQ(area.bottom - area.top, 0);

  // A well-formed message, then every malformed kind: only the first is taken.
  const std::string text = std::string("C:\\work|prog.exe|a|b") + '\0';
  // The receiver runs on this thread, so the callback has already run when SendMessageW returns.
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, text.data(), static_cast<DWORD>(text.size())), TRUE);
  const std::string unterminated = "C:\\x|prog.exe";
  const std::string other = std::string("C:\\y|p") + '\0';
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, unterminated.data(),
                 static_cast<DWORD>(unterminated.size())),
            FALSE);
  // A null buffer is refused both with size 0 and with a claimed size of 8.
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, nullptr, 0), FALSE);
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, nullptr, 8), FALSE);
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, text.data(), 0), FALSE);
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID + 1, other.data(), static_cast<DWORD>(other.size())),
            FALSE);
  // cbData shorter than the text: the NUL lies beyond what may be read.
  EXPECT_EQ(send(window, HANDOFF_COPYDATA_ID, text.data(), 4), FALSE);
  // A null COPYDATASTRUCT pointer must be refused too.
  EXPECT_EQ(::SendMessageW(window, WM_COPYDATA, 0, 0), FALSE);

  ASSERT_EQ(received.size(), 1U);
  // The text before the first '|' becomes cwd, and every later field becomes one argument.
  EXPECT_EQ(received[0].cwd, "C:\\work");
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"prog.exe", "a", "b"}));
}

TEST(Win32SingleInstance, ALaterClaimHandsItsStartToTheFirst) {
  const auto names = test_names();
  std::vector<SecondInstance> received;
  auto first =
      claim_instance(names, [&](const SecondInstance& start) { received.push_back(start); });
  ASSERT_TRUE(first.ok());
  // The second claim finds the first copy's window, sends its own start and reports handed_off
  // without a guard. Its callback must never run.
  auto second = claim_instance(names, [](const SecondInstance&) { ADD_FAILURE(); });
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->role, InstanceRole::handed_off);
  EXPECT_EQ(second->guard, nullptr);
  ASSERT_EQ(received.size(), 1U);
  EXPECT_FALSE(received[0].cwd.empty());
  ASSERT_FALSE(received[0].args.empty());
  // The handed-off arguments come from this process's own command line, so args[0] names the test
  // executable.
  EXPECT_NE(received[0].args[0].find("windows_tests"), std::string::npos);
}

}  // namespace
