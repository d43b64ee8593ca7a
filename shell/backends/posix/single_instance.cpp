/*
 * Decides which copy of an application runs for this user. claim_application finds a private
 * folder from XDG_RUNTIME_DIR or the cache home, then claim_instance tries a non-blocking flock on
 * the lock file there. The winner binds a Unix socket beside the lock and passes the lock, the
 * socket and an eventfd to an InstanceListener, whose thread accepts connections, reads one
 * length-prefixed hand-off message from each, gives it to the receiver and answers with one
 * acknowledgement byte. A loser connects, sends its arguments, working directory and activation
 * token, and counts as handed off only once that byte arrives.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "../../src/handoff.hpp"
#include "base_folders.hpp"

namespace veskaro::shell::posix {

namespace {

using Clock = std::chrono::steady_clock;

// Owner-only modes: the folder gets read, write and search for its owner, files get read and
// write; GROUP_OR_OTHER_BITS masks every group or other permission, and ensure_private_folder
// refuses a folder with any of them.
constexpr mode_t PRIVATE_FOLDER_MODE = 0700;
constexpr mode_t PRIVATE_FILE_MODE = 0600;
constexpr mode_t GROUP_OR_OTHER_BITS = 0077;
constexpr int LISTEN_BACKLOG = 16;
constexpr std::string_view FALLBACK_FOLDER_SUFFIX = ".instance";
// The pause between connect attempts while the lock holder has not yet bound or started listening.
constexpr std::chrono::milliseconds CONNECT_RETRY_PAUSE{10};
// How long serve waits after an accept failure that would otherwise repeat at once; the stop
// signal still cuts the wait short.
constexpr std::chrono::milliseconds ACCEPT_FAILURE_PAUSE{100};

// Owns one descriptor, with -1 meaning none, and closes it on destruction or reset. A move leaves
// the source at -1, so each descriptor is closed once. release gives ownership away, as
// become_first does when it passes descriptors to InstanceListener.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Appends strerror of the current errno, so it must be called right after the failing call, before
// anything else can change errno.
Error system_error(const std::string& what) {
  return Error{ErrorKind::platform, what + ": " + std::strerror(errno)};
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path.push_back('/');
  path.append(name);
  return path;
}

// duration_cast truncates, and negatives clamp to 0, so a deadline less than 1 ms away already
// counts as reached. For example, with 0.7 ms left the count is 0 and wait_for gives up.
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
    // With stop_fd set to -1, poll ignores the second entry and leaves its revents at 0, so the
    // same check serves callers with and without a stop signal.
    pollfd fds[] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The result is false on timeout, on a poll error, and whenever the stop descriptor is
    // readable, even if fd is ready too, so stopping wins. Any revents on fd, POLLHUP or POLLERR
    // included, counts as ready, and the recv or send that follows reports the failure.
    return ready > 0 && fds[1].revents == 0 && fds[0].revents != 0;
  }
}

// The whole `count` bytes, or nothing when the peer closes early, errs or the deadline passes.
std::optional<std::string> read_exactly(int fd, std::size_t count, Clock::time_point deadline,
                                        int stop_fd) {
  // Filled in place; got counts the bytes received so far across partial reads.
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
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE, which would end this
    // process; send fails with EPIPE instead and the loop returns false.
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Asks the kernel for the connected peer's credentials and accepts only this process's effective
// user id. A failed query counts as another user.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::geteuid();
}

// Refuses a path that, with its terminating NUL, would not fit in sun_path. claim_instance
// replaces over-long paths with a /proc/self/fd form before calling this.
Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return Error{ErrorKind::invalid_argument, "the socket path is too long: " + path};
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Non-blocking, so connect, accept, recv and send never wait themselves; all waiting happens in
// wait_for against a deadline. The UniqueFd is invalid when socket fails.
UniqueFd new_stream_socket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Connects while the holder may still be binding; nothing when it never becomes reachable.
UniqueFd connect_to_holder(const sockaddr_un& address, std::chrono::milliseconds window) {
  const auto deadline = Clock::now() + window;
  while (true) {
    UniqueFd fd = new_stream_socket();
    if (!fd.valid()) {
      return {};
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    // ENOENT means the socket file is not there yet and ECONNREFUSED means nobody listens on it
    // yet; both fit a holder that is still setting up. Every other error ends the attempt at once.
    const bool worth_retrying = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN;
    // Stops once another pause would reach the deadline, so the default 500 ms window allows at
    // most about 50 attempts.
    if (!worth_retrying || Clock::now() + CONNECT_RETRY_PAUSE >= deadline) {
      return {};
    }
    std::this_thread::sleep_for(CONNECT_RETRY_PAUSE);
  }
}

// True once the holder has acknowledged the whole message.
bool hand_off(const sockaddr_un& address, std::string_view message,
              const InstanceTimeouts& timeouts) {
  // The peer is checked to be this user before anything is sent, so the arguments and token go to
  // no other user's socket.
  const UniqueFd fd = connect_to_holder(address, timeouts.connect);
  if (!fd.valid() || !peer_is_this_user(fd.get())) {
    return false;
  }
  const auto deadline = Clock::now() + timeouts.exchange;
  if (!write_all(fd.get(), message, deadline)) {
    return false;
  }
  // Only HANDOFF_ACK counts. The holder writes it only after its receiver has taken the start, so
  // a false result here means the start may not have been taken.
  const auto answer = read_exactly(fd.get(), 1, deadline, -1);
  return answer && answer->front() == detail::HANDOFF_ACK;
}

Result<UniqueFd> open_lock_file(const std::string& path) {
  // O_NOFOLLOW refuses a symlink at the lock file's path, and O_CREAT makes the file with mode
  // 0600 on first use. Only the flock on the file matters, never its content.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE_MODE));
  if (!fd.valid()) {
    return system_error("cannot open the lock file " + path);
  }
  return fd;
}

// LOCK_NB makes this a test, not a wait: false means another open file holds the lock or flock
// failed, and only EINTR retries. The lock lasts as long as the descriptor stays open, which is
// why InstanceListener keeps lock_fd_ until its destructor ends.
bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Only the lock holder gets here, so whatever socket file is left belongs to a copy that died.
Result<UniqueFd> listen_at(const std::string& path, const sockaddr_un& address) {
  // The unlink comes first because bind fails on a path that already exists; ENOENT just means
  // nothing was left behind.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return system_error("cannot remove the stale socket " + path);
  }
  UniqueFd fd = new_stream_socket();
  if (!fd.valid()) {
    return system_error("cannot create a socket");
  }
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return system_error("cannot bind " + path);
  }
  // The folder already keeps others out; the mode says the same on the socket itself.
  if (::chmod(path.c_str(), PRIVATE_FILE_MODE) != 0 || ::listen(fd.get(), LISTEN_BACKLOG) != 0) {
    // Built before unlink, so the message carries the errno of chmod or listen and not of the
    // cleanup.
    const auto error = system_error("cannot listen on " + path);
    ::unlink(path.c_str());
    return error;
  }
  return fd;
}

// Turns a held lock into a running listener. If any step here fails, the lock UniqueFd passed by
// value is destroyed on return, which releases the lock so a later start can claim it.
Result<InstanceClaim> become_first(UniqueFd lock, const std::string& socket_path,
                                   const sockaddr_un& address, InstanceListener::Receiver receiver,
                                   const InstanceTimeouts& timeouts) {
  auto listening = listen_at(socket_path, address);
  if (!listening) {
    return listening.error();
  }
  // The listener's stop signal. The destructor writes to it, which makes it readable and wakes
  // both serve's poll and any read_exactly in progress in serve_connection.
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop.valid()) {
    return system_error("cannot create the listener's stop signal");
  }
  // Each descriptor is released from its UniqueFd so that only InstanceListener closes it. The
  // serving thread starts inside this constructor.
  auto listener = std::make_unique<InstanceListener>(
      InstanceListener::Descriptors{
          .lock = lock.release(), .listen = listening->release(), .stop = stop.release()},
      socket_path, std::move(receiver), timeouts.receive);
  return InstanceClaim{.role = detail::InstanceRole::first, .listener = std::move(listener)};
}

// The kernel lists the arguments as NUL-terminated strings back to back, and they are read in
// 4096-byte chunks until end of file. For "a\0\0b\0" the split gives "a", "" and "b". A missing or
// unreadable file gives an empty list.
std::vector<std::string> command_line_arguments() {
  std::string text;
  const UniqueFd file(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  char chunk[4096];
  ssize_t n = 0;
  while (file.valid() &&
         ((n = ::read(file.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
    text.append(chunk, static_cast<std::size_t>(n > 0 ? n : 0));
  }
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\0', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

InstanceEnvironment current_instance_environment() {
  return {.runtime_dir = environment_value("XDG_RUNTIME_DIR"),
          .cache_home = environment_value("XDG_CACHE_HOME"),
          .home = home_of_this_user()};
}

Result<std::string> instance_folder_path(std::string_view identifier,
                                         const InstanceEnvironment& environment) {
  // Refuses names that would point outside the parent folder or nest inside it: empty, ".", ".."
  // or anything containing '/'.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos) {
    return Error{ErrorKind::invalid_argument, "the identifier cannot name a folder"};
  }
  // Relative values are invalid by the XDG rules and are ignored, as if unset.
  if (is_absolute(environment.runtime_dir)) {
    // For example, runtime folder /run/user/1000 and identifier app give /run/user/1000/app.
    return join_path(*environment.runtime_dir, identifier);
  }
  BaseFolderEnvironment folders;
  folders.home = environment.home;
  folders.cache_home = environment.cache_home;
  // base_folder applies the cache rules to cache_home and home; if it finds no cache folder, no
  // place for the guard can be named.
  const auto cache = base_folder(UserFolder::cache, folders);
  if (!cache) {
    return Error{ErrorKind::not_found, "neither a runtime folder nor a home folder is known"};
  }
  // For example, cache folder /c and identifier app give /c/app.instance.
  return join_path(cache.value(), std::string(identifier) + std::string(FALLBACK_FOLDER_SUFFIX));
}

Status ensure_private_folder(const std::string& folder) {
  // Missing parents are made 0700 too, as the XDG rules ask of a base folder (~/.cache).
  for (auto slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    (void)::mkdir(folder.substr(0, slash).c_str(), PRIVATE_FOLDER_MODE);
  }
  // The parent loop above ignores its mkdir results, since existing parents just fail with EEXIST;
  // for /a/b/c it tries /a and /a/b. EEXIST on the final folder is accepted too, because the
  // checks below decide whether an existing folder may be used.
  if (::mkdir(folder.c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST) {
    return system_error("cannot create " + folder);
  }
  struct stat status {};
  // lstat, not stat, so a symlink at the path is seen as a symlink and refused rather than
  // followed.
  if (::lstat(folder.c_str(), &status) != 0) {
    return system_error("cannot inspect " + folder);
  }
  if (S_ISLNK(status.st_mode)) {
    return Error{ErrorKind::not_allowed, folder + " is a symbolic link"};
  }
  if (!S_ISDIR(status.st_mode)) {
    return Error{ErrorKind::not_allowed, folder + " is not a folder"};
  }
  if (status.st_uid != ::geteuid()) {
    return Error{ErrorKind::not_allowed, folder + " belongs to another user"};
  }
  // Any group or other bit fails, even read-only, so an existing folder with mode 0755 is refused,
  // not changed.
  if ((status.st_mode & GROUP_OR_OTHER_BITS) != 0) {
    return Error{ErrorKind::not_allowed, folder + " is open to other users"};
  }
  return success();
}

// A working directory that cannot be read becomes an empty string rather than an error, so the
// hand-off still goes ahead.
detail::SecondInstance this_start(std::string activation_token) {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return {.args = command_line_arguments(),
          .cwd = error ? std::string() : cwd.string(),
          .activation_token = std::move(activation_token)};
}

// Members are initialised in declaration order with thread_ last, so serve starts only after every
// descriptor, the receiver and the timeout are set.
InstanceListener::InstanceListener(Descriptors descriptors, std::string socket_path,
                                   Receiver receiver, std::chrono::milliseconds receive_timeout)
    : lock_fd_(descriptors.lock),
      listen_fd_(descriptors.listen),
      stop_fd_(descriptors.stop),
      socket_path_(std::move(socket_path)),
      receiver_(std::move(receiver)),
      receive_timeout_(receive_timeout),
      thread_([this] { serve(); }) {}

// The order matters. The eventfd write wakes serve or a read in serve_connection, join waits until
// the thread stops using the descriptors, and only then are they closed.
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

void InstanceListener::serve() {
  while (true) {
    pollfd fds[] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      continue;  // EINTR; poll has no other failure with valid descriptors
    }
    // The stop signal is checked before accepting, so once stopping begins a waiting connection is
    // left unserved.
    if (fds[1].revents != 0) {
      return;
    }
    // A connection that disappears between poll and accept gives EAGAIN or ECONNABORTED, and the
    // loop polls again. Connections are served one at a time on this thread, so a slow peer holds
    // up the next one by up to receive_timeout_.
    const UniqueFd connection(
        ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.valid()) {
      serve_connection(connection.get());
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR) {
      // Out of descriptors or memory: pause instead of spinning on a queue that stays ready.
      pollfd stop[] = {{stop_fd_, POLLIN, 0}};
      (void)::poll(stop, 1, static_cast<int>(ACCEPT_FAILURE_PAUSE.count()));
    }
  }
}

// Reads one bounded message; anything not from this user, malformed, cut short or too slow is
// dropped unanswered, and the listener goes on with the next connection.
void InstanceListener::serve_connection(int connection) const {
  if (!peer_is_this_user(connection)) {
    return;
  }
  // One deadline covers the header, the body and the acknowledgement together, so no connection
  // keeps the thread longer than receive_timeout_.
  const auto deadline = Clock::now() + receive_timeout_;
  const auto header = read_exactly(connection, detail::HANDOFF_HEADER_BYTES, deadline, stop_fd_);
  if (!header) {
    return;
  }
  // The header alone gives the body length; a header it refuses ends the connection before any
  // body is read.
  const auto body_length = detail::handoff_body_length(*header);
  if (!body_length) {
    return;
  }
  const auto body = read_exactly(connection, *body_length, deadline, stop_fd_);
  if (!body) {
    return;
  }
  // Decoded from the header and body joined again, since the sender encodes the message as one
  // piece.
  auto start = detail::decode_handoff_message(*header + *body);
  // A start the receiver declines gets no acknowledgement, so the sender's hand_off returns false
  // and it moves on to its second try_lock.
  if (!start || !receiver_(std::move(start).value())) {
    return;
  }
  (void)write_all(connection, std::string_view(&detail::HANDOFF_ACK, 1), deadline);
}

Result<InstanceClaim> claim_instance(const std::string& folder, const detail::SecondInstance& start,
                                     InstanceListener::Receiver receiver,
                                     const InstanceTimeouts& timeouts) {
  const auto socket_path = join_path(folder, SOCKET_FILE_NAME);
  // A path too long for a socket address is reached through an open descriptor of its folder;
  // the kernel resolves /proc/self/fd/N/name to the same place. The descriptor stays open for
  // every bind and connect below.
  UniqueFd folder_fd;
  std::string address_path = socket_path;
  // sun_path holds 108 bytes on Linux. A 100-character folder plus "/instance.sock" (14) makes
  // 114, too long, so the address becomes /proc/self/fd/N/instance.sock with N the folder's
  // descriptor.
  if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    folder_fd = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd.valid()) {
      return system_error("cannot open " + folder);
    }
    address_path =
        "/proc/self/fd/" + std::to_string(folder_fd.get()) + "/" + std::string(SOCKET_FILE_NAME);
  }
  const auto address = socket_address(address_path);
  if (!address) {
    return address.error();
  }
  // The lock file is opened by its full path; only the socket needs the short address.
  auto lock = open_lock_file(join_path(folder, LOCK_FILE_NAME));
  if (!lock) {
    return lock.error();
  }
  // The lock is free, so this copy becomes the holder at once.
  if (try_lock(lock->get())) {
    return become_first(std::move(lock).value(), socket_path, *address, std::move(receiver),
                        timeouts);
  }
  // When encoding gives nothing because the start exceeds the message bound, no hand-off is tried
  // and this copy goes straight to the second try_lock.
  const auto message = detail::encode_handoff_message_within_bound(start);
  if (message && hand_off(*address, *message, timeouts)) {
    return InstanceClaim{.role = detail::InstanceRole::handed_off, .listener = nullptr};
  }
  // The holder may have died while we tried; then this copy takes its place.
  if (try_lock(lock->get())) {
    return become_first(std::move(lock).value(), socket_path, *address, std::move(receiver),
                        timeouts);
  }
  // Role first with a null listener: this copy runs, but later starts still try to hand off to the
  // unreachable holder while it keeps the lock.
  return InstanceClaim{.role = detail::InstanceRole::first, .listener = nullptr};
}

Result<InstanceClaim> claim_application(const std::string& identifier, std::string activation_token,
                                        InstanceListener::Receiver receiver) {
  auto folder = instance_folder_path(identifier, current_instance_environment());
  if (!folder) {
    return folder.error();
  }
  if (auto made = ensure_private_folder(*folder); !made) {
    return made.error();
  }
  // No timeouts are passed, so the InstanceTimeouts defaults apply: 500 ms to connect and 1000 ms
  // each for exchange and receive.
  return claim_instance(*folder, this_start(std::move(activation_token)), std::move(receiver));
}

std::string activation_token_from_environment() {
  // XDG_ACTIVATION_TOKEN is tried first. A variable that is set but empty counts as absent, and
  // the next name is tried.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace veskaro::shell::posix
