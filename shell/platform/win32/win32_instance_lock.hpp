// The single-instance lock on Windows: a named mutex tells a later start that a copy runs, and
// a hidden window of that copy receives the later start's WM_COPYDATA hand-off, and WM_CLOSE when
// another program (the installer) asks the running copy to end.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "../../src/instance_claim.hpp"
#include "veskaro/shell/identity_names.hpp"
#include "veskaro/shell/result.hpp"
#include "win32_handle.hpp"

namespace veskaro::shell::win32 {

// The dwData that marks a WM_COPYDATA message as a hand-off; both copies are this program.
inline constexpr ULONG_PTR HANDOFF_COPYDATA_ID = 1542;

using HandoffReceiver = std::function<void(detail::SecondInstance)>;

// Held by the first copy for its whole life: the mutex and the receiving window.
class InstanceGuard final : public detail::InstanceHold {
 public:
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  InstanceGuard(InstanceGuard&&) = delete;
  InstanceGuard& operator=(InstanceGuard&&) = delete;
  ~InstanceGuard() override;

  // Creates the hidden receiving window; the receiver gets each well-formed hand-off.
  static Result<std::unique_ptr<InstanceGuard>> listen(const SingleInstanceNames& names,
                                                       UniqueHandle mutex,
                                                       HandoffReceiver receiver);
  [[nodiscard]] HWND window() const noexcept { return window_; }

 private:
  InstanceGuard(UniqueHandle mutex, HandoffReceiver receiver);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // A hand-off is taken only as WM_COPYDATA with our dwData and a well-formed text.
  bool receive(const COPYDATASTRUCT* data);

  UniqueHandle mutex_;
  HandoffReceiver receiver_;
  HWND window_ = nullptr;
  ATOM window_class_ = 0;
};

struct InstanceClaim {
  detail::InstanceRole role = detail::InstanceRole::first;
  std::unique_ptr<InstanceGuard> guard;  // set for the first copy that could listen
};

// Claims the application for this logon, or hands this start to the copy that holds it.
[[nodiscard]] Result<InstanceClaim> claim_instance(const SingleInstanceNames& names,
                                                   HandoffReceiver receiver);

// This process's start: working directory and arguments, program name first.
[[nodiscard]] detail::SecondInstance this_start();

// Sends the start to a running copy's receiving window and waits until it has taken it.
Status send_handoff(HWND window, const detail::SecondInstance& start);

}  // namespace veskaro::shell::win32
