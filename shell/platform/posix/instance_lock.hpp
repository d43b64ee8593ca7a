// One copy per user and application on POSIX systems: an flock'ed lock file in a folder only
// the user can reach. The copy that holds the lock listens on the folder's socket
// (instance_channel.hpp); a later copy hands its start over through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../../src/instance_claim.hpp"
#include "instance_channel.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::posix {

// The parts of the environment that decide where the guard's folder is.
struct InstanceEnvironment {
  std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR
  std::optional<std::string> cache_home;   // XDG_CACHE_HOME
  std::optional<std::string> home;         // HOME, or the password database's home
};

[[nodiscard]] InstanceEnvironment current_instance_environment();

// "<runtime dir>/<identifier>" when the runtime folder is set (an absolute path); otherwise a
// folder of the user's own cache: "<cache home or ~/.cache>/<identifier>.instance".
[[nodiscard]] Result<std::string> instance_folder_path(std::string_view identifier,
                                                       const InstanceEnvironment& environment);

// Creates the folder 0700 when missing (and its parents), and refuses one that is a symlink,
// not a directory, not owned by this user, or open to group or others.
[[nodiscard]] Status ensure_private_folder(const std::string& folder);

// This process's own start: its arguments (from /proc/self/cmdline), working directory (empty
// when unreadable) and the given activation token.
[[nodiscard]] detail::SecondInstance this_start(std::string activation_token);

// Claims the application in `folder` (already made private). The first copy's `receiver` gets
// each later start on the listener thread and returns whether it took it; only then is the
// start acknowledged. A copy that cannot reach the holder goes on as a first copy.
[[nodiscard]] Result<detail::InstanceClaim> claim_instance(const std::string& folder,
                                                           const detail::SecondInstance& start,
                                                           detail::StartReceiver receiver,
                                                           const InstanceTimeouts& timeouts = {});

// The whole claim for this process: the folder from the environment (made private), this
// start's arguments, working directory and activation token, then claim_instance.
[[nodiscard]] Result<detail::InstanceClaim> claim_application(const std::string& identifier,
                                                              std::string activation_token,
                                                              detail::StartReceiver receiver);

// The activation token the desktop started this process with, as the environment carries it:
// XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID; empty when there is none.
[[nodiscard]] std::string activation_token_from_environment();

// The file names inside the folder, for tests that play a peer.
inline constexpr std::string_view LOCK_FILE_NAME = "instance.lock";
inline constexpr std::string_view SOCKET_FILE_NAME = "instance.sock";

}  // namespace veskaro::shell::posix
