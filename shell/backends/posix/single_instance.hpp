// One copy per user and application on POSIX systems: an flock'ed lock file and a Unix stream
// socket in a folder only the user can reach. The copy holding the lock listens; a later copy
// connects, hands over its start and ends once the holder acknowledges it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "../../src/backend.hpp"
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

// How long each side waits. A hung peer costs at most these, then each side goes on.
struct InstanceTimeouts {
  // The second copy retries connecting this long while the first is still binding.
  std::chrono::milliseconds connect{500};
  // The second copy waits this long to send its message and get the acknowledgement.
  std::chrono::milliseconds exchange{1000};
  // The first copy gives one connection this long to deliver its whole message.
  std::chrono::milliseconds receive{1000};
};

// The first copy's side: owns the lock, the socket and the thread that serves it. Destroying
// it stops the thread, removes the socket and releases the lock.
class InstanceListener {
 public:
  using Receiver = std::function<bool(detail::SecondInstance)>;

  // Open descriptors it takes over: the held lock file, the listening socket, an eventfd.
  struct Descriptors {
    int lock;
    int listen;
    int stop;
  };

  InstanceListener(Descriptors descriptors, std::string socket_path, Receiver receiver,
                   std::chrono::milliseconds receive_timeout);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  void serve();
  void serve_connection(int connection) const;

  int lock_fd_;
  int listen_fd_;
  int stop_fd_;
  std::string socket_path_;
  Receiver receiver_;
  std::chrono::milliseconds receive_timeout_;
  std::thread thread_;
};

struct InstanceClaim {
  detail::InstanceRole role;
  // Set when this copy holds the application; empty after a hand-off, and for a copy that
  // found the holder unreachable and goes on unguarded.
  std::unique_ptr<InstanceListener> listener;
};

// Claims the application in `folder` (already made private). The first copy's `receiver` gets
// each later start on the listener thread and returns whether it took it; only then is the
// start acknowledged. A copy that cannot reach the holder goes on as a first copy.
[[nodiscard]] Result<InstanceClaim> claim_instance(const std::string& folder,
                                                   const detail::SecondInstance& start,
                                                   InstanceListener::Receiver receiver,
                                                   const InstanceTimeouts& timeouts = {});

// The whole claim for this process: the folder from the environment (made private), this
// start's arguments, working directory and activation token, then claim_instance.
[[nodiscard]] Result<InstanceClaim> claim_application(const std::string& identifier,
                                                      std::string activation_token,
                                                      InstanceListener::Receiver receiver);

// The activation token the desktop started this process with, as the environment carries it:
// XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID; empty when there is none.
[[nodiscard]] std::string activation_token_from_environment();

// The file names inside the folder, for tests that play a peer.
inline constexpr std::string_view LOCK_FILE_NAME = "instance.lock";
inline constexpr std::string_view SOCKET_FILE_NAME = "instance.sock";

}  // namespace veskaro::shell::posix
