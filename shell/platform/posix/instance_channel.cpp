// The single-instance socket: the first copy's listener and a later copy's hand-off.
#include "instance_channel.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../src/handoff.hpp"

namespace veskaro::shell::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr mode_t PRIVATE_FILE_MODE = 0600;
constexpr int LISTEN_BACKLOG = 16;
constexpr std::chrono::milliseconds CONNECT_RETRY_PAUSE{10};
constexpr std::chrono::milliseconds ACCEPT_FAILURE_PAUSE{100};
constexpr std::size_t RECEIVE_CHUNK = std::size_t{64} * 1024;

Error system_error(const std::string& what) {
  return Error{ErrorKind::platform, what + ": " + std::strerror(errno)};
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd until the deadline; a readable stop_fd (or -1 for none) cuts it short.
bool wait_for(int fd, short events, Clock::time_point deadline, int stop_fd) {
  while (true) {
    const int timeout = milliseconds_until(deadline);
    if (timeout == 0) {
      return false;
    }
    pollfd fds[] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    return ready > 0 && fds[1].revents == 0 && fds[0].revents != 0;
  }
}

// The whole `count` bytes, or nothing when the peer closes early, errs or the deadline passes.
std::optional<std::string> read_exactly(int fd, std::size_t count, Clock::time_point deadline,
                                        int stop_fd) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    if (!wait_for(fd, POLLIN, deadline, stop_fd)) {
      return std::nullopt;
    }
    const auto n = ::recv(fd, bytes.data() + got, count - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return std::nullopt;
    }
  }
  return bytes;
}

bool write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!wait_for(fd, POLLOUT, deadline, -1)) {
      return false;
    }
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::geteuid();
}

UniqueFd new_stream_socket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Connects while the holder may still be binding; nothing when it never becomes reachable.
UniqueFd connect_to_holder(const sockaddr_un& address, std::chrono::milliseconds window) {
  const auto deadline = Clock::now() + window;
  while (true) {
    UniqueFd fd = new_stream_socket();
    if (!fd) {
      return {};
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    const bool worth_retrying = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN;
    if (!worth_retrying || Clock::now() + CONNECT_RETRY_PAUSE >= deadline) {
      return {};
    }
    std::this_thread::sleep_for(CONNECT_RETRY_PAUSE);
  }
}

}  // namespace

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return Error{ErrorKind::invalid_argument, "the socket path is too long: " + path};
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// True once the holder has acknowledged the whole message.
bool hand_off(const sockaddr_un& address, std::string_view message,
              const InstanceTimeouts& timeouts) {
  const UniqueFd fd = connect_to_holder(address, timeouts.connect);
  if (!fd || !peer_is_this_user(fd.get())) {
    return false;
  }
  const auto deadline = Clock::now() + timeouts.exchange;
  if (!write_all(fd.get(), message, deadline)) {
    return false;
  }
  const auto answer = read_exactly(fd.get(), 1, deadline, -1);
  return answer && answer->front() == detail::HANDOFF_ACK;
}

// Only the lock holder gets here, so whatever socket file is left belongs to a copy that died.
Result<UniqueFd> listen_at(const std::string& path, const sockaddr_un& address) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return system_error("cannot remove the stale socket " + path);
  }
  UniqueFd fd = new_stream_socket();
  if (!fd) {
    return system_error("cannot create a socket");
  }
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return system_error("cannot bind " + path);
  }
  // The folder already keeps others out; the mode says the same on the socket itself.
  if (::chmod(path.c_str(), PRIVATE_FILE_MODE) != 0 || ::listen(fd.get(), LISTEN_BACKLOG) != 0) {
    const auto error = system_error("cannot listen on " + path);
    ::unlink(path.c_str());
    return error;
  }
  return fd;
}

InstanceListener::InstanceListener(Descriptors descriptors, std::string socket_path,
                                   Receiver receiver, std::chrono::milliseconds receive_timeout)
    : lock_fd_(descriptors.lock),
      listen_fd_(descriptors.listen),
      stop_fd_(descriptors.stop),
      socket_path_(std::move(socket_path)),
      receiver_(std::move(receiver)),
      receive_timeout_(receive_timeout),
      thread_([this] { serve(); }) {}

InstanceListener::~InstanceListener() {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(stop_fd_);
  ::close(listen_fd_);
  // Still under the lock, so no newer holder's socket can be the one removed.
  ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

// One connection being read: what has come so far and until when it may take.
struct InstanceListener::Pending {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string received;
};

// Every connection is read side by side, each within its own deadline, so a peer that holds
// one open (or many) delays no other start; past MAX_PENDING_CONNECTIONS the oldest is dropped.
void InstanceListener::serve() {
  std::vector<Pending> pending;
  while (true) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    auto next_deadline = Clock::time_point::max();
    for (const auto& connection : pending) {
      fds.push_back({connection.fd.get(), POLLIN, 0});
      next_deadline = std::min(next_deadline, connection.deadline);
    }
    const int timeout = pending.empty() ? -1 : std::max(milliseconds_until(next_deadline), 1);
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      continue;  // EINTR; poll has no other failure with valid descriptors
    }
    if (fds[1].revents != 0) {
      return;
    }
    // Read the ready ones, then drop the finished, the failed and the late.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (fds[i + 2].revents != 0 && read_available(pending[i])) {
        pending[i].fd.reset();
      }
    }
    const auto now = Clock::now();
    std::erase_if(pending, [now](const Pending& p) { return !p.fd || now >= p.deadline; });
    if (fds[0].revents != 0) {
      accept_connection(pending);
    }
  }
}

void InstanceListener::accept_connection(std::vector<Pending>& pending) const {
  UniqueFd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!connection) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR) {
      // Out of descriptors or memory: pause instead of spinning on a queue that stays ready.
      pollfd stop[] = {{stop_fd_, POLLIN, 0}};
      (void)::poll(stop, 1, static_cast<int>(ACCEPT_FAILURE_PAUSE.count()));
    }
    return;
  }
  // Anything not from this user is closed unread.
  if (!peer_is_this_user(connection.get())) {
    return;
  }
  if (pending.size() >= MAX_PENDING_CONNECTIONS) {
    pending.erase(pending.begin());
  }
  pending.push_back(Pending{
      .fd = std::move(connection), .deadline = Clock::now() + receive_timeout_, .received = {}});
}

// Takes what the peer has sent; true once the connection is done with (its message handled,
// or the peer closed, erred, or sent something malformed or oversized).
bool InstanceListener::read_available(Pending& connection) const {
  while (true) {
    const auto wanted = bytes_still_wanted(connection.received);
    if (!wanted) {
      return true;  // a header no message has
    }
    if (*wanted == 0) {
      deliver(connection);
      return true;
    }
    std::string chunk(std::min(*wanted, RECEIVE_CHUNK), '\0');
    const auto n = ::recv(connection.fd.get(), chunk.data(), chunk.size(), 0);
    if (n > 0) {
      connection.received.append(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return false;  // more later
    }
    return true;  // closed early or failed
  }
}

// How many more bytes the message needs: the header first, then the body it announces; nothing
// when the header is malformed.
std::optional<std::size_t> InstanceListener::bytes_still_wanted(const std::string& received) {
  if (received.size() < detail::HANDOFF_HEADER_BYTES) {
    return detail::HANDOFF_HEADER_BYTES - received.size();
  }
  const auto body_length = detail::handoff_body_length(
      std::string_view(received).substr(0, detail::HANDOFF_HEADER_BYTES));
  if (!body_length) {
    return std::nullopt;
  }
  return detail::HANDOFF_HEADER_BYTES + *body_length - received.size();
}

void InstanceListener::deliver(Pending& connection) const {
  auto start = detail::decode_handoff_message(connection.received);
  if (!start || !receiver_(std::move(start).value())) {
    return;
  }
  (void)write_all(connection.fd.get(), std::string_view(&detail::HANDOFF_ACK, 1),
                  connection.deadline);
}

}  // namespace veskaro::shell::posix
