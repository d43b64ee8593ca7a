// The single-instance lock on POSIX systems and the claim built on it.
#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "../../src/handoff.hpp"
#include "base_folders.hpp"
#include "instance_channel.hpp"

namespace veskaro::shell::posix {

namespace {

// 0700 and 0600 give the owner alone access to created folders and the lock file; 0077 masks the
// group and other bits, any of which makes ensure_private_folder refuse a folder (0750 & 0077 =
// 0050, refused).
constexpr mode_t PRIVATE_FOLDER_MODE = 0700;
constexpr mode_t PRIVATE_FILE_MODE = 0600;
constexpr mode_t GROUP_OR_OTHER_BITS = 0077;
constexpr std::string_view FALLBACK_FOLDER_SUFFIX = ".instance";

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
Error system_error(const std::string& what) {
  return Error{ErrorKind::platform, what + ": " + std::strerror(errno)};
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path.push_back('/');
  path.append(name);
  return path;
}

Result<UniqueFd> open_lock_file(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link at the lock path, O_CREAT makes a missing file 0600, and
  // O_CLOEXEC keeps the descriptor out of programs this process starts, which would otherwise
  // share the flock and keep it held after this process ends.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE_MODE));
  if (!fd) {
    return system_error("cannot open the lock file " + path);
  }
  return fd;
}

// A non-blocking exclusive flock returns false at once when another process holds the lock, and is
// retried only when a signal interrupts it. The kernel drops the lock when the last descriptor of
// the open file closes, so a copy that dies frees it.
bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The descriptors stay in UniqueFd owners until every step has succeeded, so a failure closes
// them, the lock included, which gives up the claim; only then does the listener take the raw
// numbers and own them.
Result<detail::InstanceClaim> become_first(UniqueFd lock, const std::string& socket_path,
                                           const sockaddr_un& address,
                                           detail::StartReceiver receiver,
                                           const InstanceTimeouts& timeouts) {
  auto listening = listen_at(socket_path, address);
  if (!listening) {
    return listening.error();
  }
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop) {
    return system_error("cannot create the listener's stop signal");
  }
  auto listener = std::make_unique<InstanceListener>(
      InstanceListener::Descriptors{
          .lock = lock.release(), .listen = listening->release(), .stop = stop.release()},
      socket_path, std::move(receiver), timeouts.receive);
  return detail::InstanceClaim{.role = detail::InstanceRole::first, .hold = std::move(listener)};
}

std::vector<std::string> command_line_arguments() {
  std::string text;
  const UniqueFd file(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  char chunk[4096];
  ssize_t n = 0;
  // Reads to the end of the file; an interrupted read appends nothing and tries again, and any
  // other error ends the reading with what was read so far.
  while (file && ((n = ::read(file.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
    text.append(chunk, static_cast<std::size_t>(n > 0 ? n : 0));
  }
  std::vector<std::string> args;
  std::size_t start = 0;
  // The kernel separates arguments with NUL bytes, so app\0-v\0 splits into app and -v; the final
  // NUL adds no empty argument because start then equals the size.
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

// The identifier must name exactly one folder inside the base, so empty, ".", ".." and anything
// with a slash are refused. With XDG_RUNTIME_DIR=/run/user/1000 and the identifier app, the result
// is /run/user/1000/app.
Result<std::string> instance_folder_path(std::string_view identifier,
                                         const InstanceEnvironment& environment) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos) {
    return Error{ErrorKind::invalid_argument, "the identifier cannot name a folder"};
  }
  // Relative values are invalid by the XDG rules and are ignored, as if unset.
  if (is_absolute(environment.runtime_dir)) {
    return join_path(*environment.runtime_dir, identifier);
  }
  BaseFolderEnvironment folders;
  folders.home = environment.home;
  folders.cache_home = environment.cache_home;
  const auto cache = base_folder(UserFolder::cache, folders);
  if (!cache) {
    return Error{ErrorKind::not_found, "neither a runtime folder nor a home folder is known"};
  }
  return join_path(cache.value(), std::string(identifier) + std::string(FALLBACK_FOLDER_SUFFIX));
}

// The scan starts after the first character, so the root is skipped; for /a/b/c it tries /a and
// /a/b. Their results are ignored: existing parents keep their modes, and any failure shows up in
// the checks on the folder itself.
Status ensure_private_folder(const std::string& folder) {
  // Missing parents are made 0700 too, as the XDG rules ask of a base folder (~/.cache).
  for (auto slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    (void)::mkdir(folder.substr(0, slash).c_str(), PRIVATE_FOLDER_MODE);
  }
  if (::mkdir(folder.c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST) {
    return system_error("cannot create " + folder);
  }
  struct stat status {};
  // lstat rather than stat, so a symbolic link in the folder's place is seen and refused instead
  // of followed.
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
  if ((status.st_mode & GROUP_OR_OTHER_BITS) != 0) {
    return Error{ErrorKind::not_allowed, folder + " is open to other users"};
  }
  return success();
}

detail::SecondInstance this_start(std::string activation_token) {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return {.args = command_line_arguments(),
          .cwd = error ? std::string() : cwd.string(),
          .activation_token = std::move(activation_token)};
}

Result<detail::InstanceClaim> claim_instance(const std::string& folder,
                                             const detail::SecondInstance& start,
                                             detail::StartReceiver receiver,
                                             const InstanceTimeouts& timeouts) {
  const auto socket_path = join_path(folder, SOCKET_FILE_NAME);
  // A path too long for a socket address is reached through an open descriptor of its folder;
  // the kernel resolves /proc/self/fd/N/name to the same place. The descriptor stays open for
  // every bind and connect below.
  UniqueFd folder_fd;
  std::string address_path = socket_path;
  // sun_path must also hold the terminating NUL, hence the >= comparison.
  if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    folder_fd = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) {
      return system_error("cannot open " + folder);
    }
    address_path =
        "/proc/self/fd/" + std::to_string(folder_fd.get()) + "/" + std::string(SOCKET_FILE_NAME);
  }
  const auto address = socket_address(address_path);
  if (!address) {
    return address.error();
  }
  auto lock = open_lock_file(join_path(folder, LOCK_FILE_NAME));
  if (!lock) {
    return lock.error();
  }
  // The lock decides the role. Only the copy that gains it binds the socket, so a listener exists
  // only while the lock is held.
  if (try_lock(lock->get())) {
    return become_first(std::move(lock).value(), socket_path, *address, std::move(receiver),
                        timeouts);
  }
  // If encoding fails, the hand-off is skipped and control falls through to the second try for the
  // lock.
  const auto message = detail::encode_handoff_message_within_bound(start);
  if (message && hand_off(*address, *message, timeouts)) {
    // The holder has acknowledged the whole message, so this copy keeps nothing.
    return detail::InstanceClaim{.role = detail::InstanceRole::handed_off, .hold = nullptr};
  }
  // The holder may have died while we tried; then this copy takes its place.
  if (try_lock(lock->get())) {
    return become_first(std::move(lock).value(), socket_path, *address, std::move(receiver),
                        timeouts);
  }
  // This copy was neither acknowledged nor able to take the lock, so it goes on as first but with
  // no listener, and later starts are not delivered to it.
  return detail::InstanceClaim{.role = detail::InstanceRole::first, .hold = nullptr};
}

Result<detail::InstanceClaim> claim_application(const std::string& identifier,
                                                std::string activation_token,
                                                detail::StartReceiver receiver) {
  auto folder = instance_folder_path(identifier, current_instance_environment());
  if (!folder) {
    return folder.error();
  }
  // The folder is made private before the lock file and the socket are created inside it.
  if (auto made = ensure_private_folder(*folder); !made) {
    return made.error();
  }
  return claim_instance(*folder, this_start(std::move(activation_token)), std::move(receiver));
}

// XDG_ACTIVATION_TOKEN wins over DESKTOP_STARTUP_ID, and a set but empty value counts as absent:
// an empty XDG_ACTIVATION_TOKEN with DESKTOP_STARTUP_ID=abc returns abc.
std::string activation_token_from_environment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace veskaro::shell::posix

namespace veskaro::shell::detail {

// The platform-neutral entry point takes the activation token from this process's environment and
// uses the default timeouts.
Result<InstanceClaim> claim_application(const std::string& identifier, StartReceiver receiver) {
  return posix::claim_application(identifier, posix::activation_token_from_environment(),
                                  std::move(receiver));
}

}  // namespace veskaro::shell::detail
