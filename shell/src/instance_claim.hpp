// The operating system's single-instance mechanism, as the shell's guard sees it: each system
// provides claim_application (shell/platform/<system>/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {

// What a second start of the application hands to the running copy.
struct SecondInstance {
  std::vector<std::string> args;  // the second process's arguments, program name first
  std::string cwd;                // its working directory; empty when it could not be read
  // The start-up activation token the desktop gave the second process (XDG_ACTIVATION_TOKEN or
  // DESKTOP_STARTUP_ID), so the window manager lets the running copy come forward.
  std::string activation_token;
};

enum class InstanceRole : std::uint8_t {
  first,       // no other copy runs: this one goes on and receives later starts
  handed_off,  // another copy runs and has this start's message: end this process
};

// What the first copy keeps for its life (the lock and the end that receives later starts);
// destroying it stops the receiving and releases the lock.
class InstanceHold {
 public:
  InstanceHold() = default;
  virtual ~InstanceHold() = default;
  InstanceHold(const InstanceHold&) = delete;
  InstanceHold& operator=(const InstanceHold&) = delete;
  InstanceHold(InstanceHold&&) = delete;
  InstanceHold& operator=(InstanceHold&&) = delete;
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::first;
  // Set when this copy holds the application; empty after a hand-off, and for a copy that
  // found the holder unreachable and goes on unguarded.
  std::unique_ptr<InstanceHold> hold;
};

// Gets each later start and returns whether it took it; only a start that was taken is
// acknowledged. It runs on the mechanism's own thread (POSIX) or inside a message sent to the
// receiving window (Windows), so it only queues the start for the event loop.
using StartReceiver = std::function<bool(SecondInstance)>;

// Claims the application for this user, keyed on the identifier, or hands this start (its
// arguments, working directory and activation token) to the copy that holds it. A copy that
// finds the holder but cannot reach it goes on as a first copy.
[[nodiscard]] Result<InstanceClaim> claim_application(const std::string& identifier,
                                                      StartReceiver receiver);

}  // namespace veskaro::shell::detail
