// The single-instance socket on POSIX systems: a Unix stream socket in a folder only the user
// can reach. The copy holding the lock listens on it; a later copy connects, hands over its
// start and ends once the holder acknowledges it.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../src/instance_claim.hpp"
#include "descriptor.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::posix {

// How long each side waits. A hung peer costs at most these, then each side goes on.
struct InstanceTimeouts {
  // The second copy retries connecting this long while the first is still binding.
  std::chrono::milliseconds connect{500};
  // The second copy waits this long to send its message and get the acknowledgement.
  std::chrono::milliseconds exchange{1000};
  // The first copy gives each connection this long to deliver its whole message; it reads
  // every connection at once, so one that stalls holds up no other.
  std::chrono::milliseconds receive{1000};
};

// The first copy's side: owns the lock, the socket and the thread that serves it. Destroying
// it stops the thread, removes the socket and releases the lock.
class InstanceListener final : public detail::InstanceHold {
 public:
  using Receiver = detail::StartReceiver;

  // Open descriptors it takes over: the held lock file, the listening socket, an eventfd.
  struct Descriptors {
    int lock;
    int listen;
    int stop;
  };

  InstanceListener(Descriptors descriptors, std::string socket_path, Receiver receiver,
                   std::chrono::milliseconds receive_timeout);
  ~InstanceListener() override;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  InstanceListener(InstanceListener&&) = delete;
  InstanceListener& operator=(InstanceListener&&) = delete;

  // Peers read side by side at most; one more drops the oldest.
  static constexpr std::size_t MAX_PENDING_CONNECTIONS = 16;

 private:
  struct Pending;
  void serve();
  void accept_connection(std::vector<Pending>& pending) const;
  [[nodiscard]] bool read_available(Pending& connection) const;
  [[nodiscard]] static std::optional<std::size_t> bytes_still_wanted(const std::string& received);
  void deliver(Pending& connection) const;

  int lock_fd_;
  int listen_fd_;
  int stop_fd_;
  std::string socket_path_;
  Receiver receiver_;
  std::chrono::milliseconds receive_timeout_;
  std::thread thread_;
};

// The socket's address; a path too long for one is an error.
[[nodiscard]] Result<sockaddr_un> socket_address(const std::string& path);

// Only the lock holder calls this: whatever socket file is left belongs to a copy that died.
[[nodiscard]] Result<UniqueFd> listen_at(const std::string& path, const sockaddr_un& address);

// Sends the message to the holder; true once it has acknowledged the whole message.
[[nodiscard]] bool hand_off(const sockaddr_un& address, std::string_view message,
                            const InstanceTimeouts& timeouts);

}  // namespace veskaro::shell::posix
