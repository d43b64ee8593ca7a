// The POSIX single-instance mechanism across real processes: the first copy runs in a forked
// child and reports every start it takes through a pipe; the test process plays later starts.
#include "../platform/posix/instance_lock.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../platform/posix/instance_channel.hpp"
#include "handoff.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using veskaro::shell::detail::encode_handoff_message;
using veskaro::shell::detail::HANDOFF_ACK;
using veskaro::shell::detail::InstanceRole;
using veskaro::shell::detail::MAX_HANDOFF_MESSAGE_BYTES;
using veskaro::shell::detail::SecondInstance;
using veskaro::shell::posix::claim_instance;
using veskaro::shell::posix::ensure_private_folder;
using veskaro::shell::posix::instance_folder_path;
using veskaro::shell::posix::InstanceEnvironment;
using veskaro::shell::posix::InstanceListener;
using veskaro::shell::posix::InstanceTimeouts;
using veskaro::shell::posix::LOCK_FILE_NAME;
using veskaro::shell::posix::SOCKET_FILE_NAME;

// Only a guard against a hung test; no assertion depends on how fast anything is.
constexpr int REPORT_WAIT_MS = 10000;
// Passed as both user and group id to setgid, setuid and chown wherever a test needs an owner
// other than the test process; the tests that use it run only as root.
constexpr uid_t NOBODY = 65534;

// Short bounds for the cases that must wait out a hung peer.
constexpr InstanceTimeouts IMPATIENT{.connect = 100ms, .exchange = 200ms, .receive = 200ms};

// Each n gives its own args, folder and token, so expect_same can tell starts apart and the
// twenty-in-a-row test can check their order; start 0 is the first copy's own.
SecondInstance start_number(int n) {
  return {.args = {"/usr/bin/veskaro-desktop", "start " + std::to_string(n)},
          .cwd = "/home/ann/" + std::to_string(n),
          .activation_token = "token-" + std::to_string(n)};
}

// EXPECT rather than ASSERT, so a mismatch in one field still reports the other two.
void expect_same(const SecondInstance& actual, const SecondInstance& expected) {
  EXPECT_EQ(actual.cwd, expected.cwd);
  EXPECT_EQ(actual.args, expected.args);
  EXPECT_EQ(actual.activation_token, expected.activation_token);
}

// Fills exactly size bytes or returns false. The poll bound turns a silent peer into a failure
// instead of a hang, and a read of 0 means the writer closed its end, for instance because the
// child died.
bool read_all(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, REPORT_WAIT_MS) <= 0) {
      return false;
    }
    const auto n = ::read(fd, bytes, size);
    if (n <= 0) {
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Loops because a pipe write may take fewer bytes than asked; a return of 0 or an error gives
// false, which the first copy's callback passes back as its answer.
bool write_all(int fd, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    const auto n = ::write(fd, bytes, size);
    if (n <= 0) {
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A connection that plays a peer by hand, with no help from the code under test.
int connect_raw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A longer path is cut to fit, so this reaches only sockets in the shorter folders the tests
  // that call it use.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes, says it is done, and tells whether the listener answered with the ack.
bool acknowledged_after_sending(const std::string& socket_path, const std::string& bytes) {
  // A listener that is absent or refuses the connection counts as no ack.
  const int fd = connect_raw(socket_path);
  if (fd < 0) {
    return false;
  }
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // The write side was shut after the bytes so the listener sees end of input; MSG_NOSIGNAL keeps
  // a listener that already closed from raising SIGPIPE here.
  char answer = 0;
  pollfd ready{fd, POLLIN, 0};
  // True only when one byte arrives within the wait and equals HANDOFF_ACK; a listener that closes
  // without answering makes recv return 0.
  const bool acked = ::poll(&ready, 1, REPORT_WAIT_MS) > 0 && ::recv(fd, &answer, 1, 0) == 1 &&
                     answer == HANDOFF_ACK;
  ::close(fd);
  return acked;
}

// Starts delivered to a first copy inside the test process, taken from its listener thread.
class Inbox {
 public:
  // Runs on the listener thread; returning true tells claim_instance the start was taken. The push
  // and the notify happen under the lock next waits on, so a waiting reader cannot miss an
  // arrival.
  bool take(SecondInstance start) {
    const std::lock_guard lock(mutex_);
    starts_.push_back(std::move(start));
    arrived_.notify_one();
    return true;
  }
  // Hands back starts in arrival order, waiting up to REPORT_WAIT_MS; the predicate also covers
  // starts that came before the call and spurious wakeups, and an empty deque at the deadline
  // gives nullopt.
  std::optional<SecondInstance> next() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(REPORT_WAIT_MS),
                           [this] { return !starts_.empty(); })) {
      return std::nullopt;
    }
    auto start = std::move(starts_.front());
    starts_.pop_front();
    return start;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<SecondInstance> starts_;
};

// Each test gets its own fresh temporary root, so files left by a killed copy in one test cannot
// reach another.
class SingleInstanceProcesses : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, which is why the pattern lives in a writable string.
    std::string pattern = (fs::temp_directory_path() / "veskaro-single-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ + "/ru.veskaro.desktop";
    // The folder the copies meet in is made private before anything claims it.
    ASSERT_TRUE(ensure_private_folder(folder_));
  }

  // Kills any first copy still running, so no child outlives a failed assertion, then removes the
  // root; the error_code form keeps a failed removal from throwing.
  void TearDown() override {
    stop_child();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Both file names come from the code under test; the tests only look for the files inside
  // folder_.
  [[nodiscard]] std::string socket_path() const {
    return folder_ + "/" + std::string(SOCKET_FILE_NAME);
  }
  [[nodiscard]] std::string lock_path() const {
    return folder_ + "/" + std::string(LOCK_FILE_NAME);
  }

  // Forks the first copy. It reports 'F' once it holds the application, then each start it
  // takes as a length-prefixed hand-off message.
  void start_first_copy(const InstanceTimeouts& timeouts = {}) {
    std::array<int, 2> pipe_fds{};
    ASSERT_EQ(::pipe2(pipe_fds.data(), O_CLOEXEC), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      ::close(pipe_fds[0]);
      // Each side closes the pipe end it does not use; with the write end closed in the test
      // process too, the child's death makes read_all see end of file instead of waiting out its
      // bound.
      const int report = pipe_fds[1];
      auto claim = claim_instance(
          folder_, start_number(0),
          [report](const SecondInstance& start) {
            const auto message = encode_handoff_message(start);
            const auto length = static_cast<std::uint32_t>(message->size());
            return write_all(report, &length, sizeof length) &&
                   write_all(report, message->data(), message->size());
          },
          timeouts);
      // 'F' only when the claim came back holding the application; any other outcome, no claim
      // included, reports 'X' so the test fails at once instead of waiting for starts that never
      // come.
      const char role = claim && claim->hold ? 'F' : 'X';
      (void)write_all(report, &role, 1);
      // The child never returns into the test framework; it keeps holding the application until
      // kill_child sends SIGKILL.
      while (true) {
        ::pause();
      }
    }
    ::close(pipe_fds[1]);
    // The test process keeps only the read end; see the closing note in the child branch.
    report_ = pipe_fds[0];
    char role = 0;
    // Waiting for the child's report means no later start can race the first copy for the lock.
    ASSERT_TRUE(read_all(report_, &role, 1));
    ASSERT_EQ(role, 'F');
  }

  // The next start the first copy took, or nothing.
  std::optional<SecondInstance> next_start_taken() const {
    // Reads the layout the child writes: a host-order length, then that many bytes. A short read,
    // a dead child or bytes that do not decode all give nullopt.
    std::uint32_t length = 0;
    if (!read_all(report_, &length, sizeof length)) {
      return std::nullopt;
    }
    std::string message(length, '\0');
    if (!read_all(report_, message.data(), length)) {
      return std::nullopt;
    }
    auto start = veskaro::shell::detail::decode_handoff_message(message);
    return start ? std::optional<SecondInstance>(std::move(start).value()) : std::nullopt;
  }

  // Runs `body` in a forked child and returns its exit status.
  template <class Body>
  static int in_child(Body body) {
    // The child leaves through _exit with body's result, so it never runs the framework's exit
    // handlers or the rest of the parent's test.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child's own exit code when it exited, -1 when a signal ended it; the bodies here return
    // only 0 to 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // SIGKILL gives the child no chance to clean up, which leaves the stale files one test relies
  // on; waitpid returns only once the child has ended, so its descriptors and the lock on them are
  // gone before the next step.
  void kill_child() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

  // Each part is skipped when already done, so TearDown can follow a test that stopped the child
  // itself.
  void stop_child() {
    if (child_ > 0) {
      kill_child();
    }
    if (report_ >= 0) {
      ::close(report_);
      report_ = -1;
    }
  }

  // A later start made by the test process: it must hand off and never take anything itself.
  static void expect_hand_off(const std::string& folder, const SecondInstance& start,
                              const InstanceTimeouts& timeouts = {}) {
    // The callback fails the test if it is ever called, since a start that hands off must take
    // nothing itself.
    auto claim = claim_instance(
        folder, start,
        [](const SecondInstance&) {
          ADD_FAILURE() << "a later start took a start";
          return false;
        },
        timeouts);
    // ASSERT returns early on no claim, so role and hold are checked only on a claim that came
    // back.
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->role, InstanceRole::handed_off);
    EXPECT_EQ(claim->hold, nullptr);
  }

  std::string root_;
  std::string folder_;
  pid_t child_ = -1;
  int report_ = -1;
};

TEST_F(SingleInstanceProcesses, TheSecondStartHandsOffAndTheFirstGetsExactlyItsMessage) {
  start_first_copy();
  // Pipes, an embedded NUL that the s literal keeps, and an empty argument must all cross the
  // hand-off byte for byte.
  const SecondInstance second{.args = {"/usr/bin/veskaro-desktop", "https://a|b", "x\0y"s, ""},
                              .cwd = "/home/ann/with|bar",
                              .activation_token = "openbox-7_TIME1234"};
  expect_hand_off(folder_, second);
  const auto taken = next_start_taken();
  ASSERT_TRUE(taken);
  expect_same(*taken, second);
}

TEST_F(SingleInstanceProcesses, AFolderPathTooLongForASocketAddressStillWorks) {
  // Socket addresses hold about 107 bytes; deep home or runtime folders are longer.
  folder_ = root_ + "/" + std::string(120, 'd') + "/ru.veskaro.desktop";
  ASSERT_TRUE(ensure_private_folder(folder_));
  // Makes sure the socket path really is longer than sun_path; otherwise the test would prove
  // nothing about long paths.
  ASSERT_GT(socket_path().size(), sizeof(sockaddr_un{}.sun_path));
  start_first_copy();
  expect_hand_off(folder_, start_number(1));
  const auto taken = next_start_taken();
  ASSERT_TRUE(taken);
  expect_same(*taken, start_number(1));
  // The socket file exists at the full long path afterwards.
  EXPECT_TRUE(fs::is_socket(socket_path()));
}

TEST_F(SingleInstanceProcesses, TwentyStartsInARowEachHandOffInOrder) {
  start_first_copy();
  // All twenty hand off before any report is read; the reports wait in the pipe, so reading them
  // afterwards checks that the first copy took them in the order sent.
  for (int n = 1; n <= 20; ++n) {
    expect_hand_off(folder_, start_number(n));
  }
  for (int n = 1; n <= 20; ++n) {
    const auto taken = next_start_taken();
    ASSERT_TRUE(taken) << n;
    expect_same(*taken, start_number(n));
  }
}

TEST_F(SingleInstanceProcesses, AKilledFirstCopyLeavesStaleFilesAndTheNextStartBecomesFirst) {
  start_first_copy();
  kill_child();
  // SIGKILL left the listener no chance to remove its files, so both must still be there.
  ASSERT_TRUE(fs::exists(socket_path()));
  ASSERT_TRUE(fs::exists(lock_path()));

  Inbox inbox;
  // This claim runs in the test process; its listener thread delivers starts into the inbox.
  auto claim = claim_instance(folder_, start_number(0), [&inbox](SecondInstance start) {
    return inbox.take(std::move(start));
  });
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->role, InstanceRole::first);
  ASSERT_NE(claim->hold, nullptr);

  const auto folder = folder_;
  // The later start runs in a forked child, a separate process from the new holder, and exits 0
  // only if it handed off.
  EXPECT_EQ(in_child([&folder] {
              auto later = claim_instance(folder, start_number(1),
                                          [](const SecondInstance&) { return false; });
              return later && later->role == InstanceRole::handed_off ? 0 : 1;
            }),
            0);
  const auto taken = inbox.next();
  ASSERT_TRUE(taken);
  expect_same(*taken, start_number(1));
}

TEST_F(SingleInstanceProcesses, APeerOfAnotherUserIsClosedUnreadAndTheFirstGoesOn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to play another user";
  }
  start_first_copy();
  // Open the way in on purpose, so that only the peer check stands between that user and us.
  ASSERT_EQ(::chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);
  // Prepared before the fork so the child only has to switch user and connect.
  const auto path = socket_path();
  const auto message = *encode_handoff_message(start_number(99));
  EXPECT_EQ(in_child([&] {
              // The group changes first: once the user id is no longer root, the process may no
              // longer change its group. 2 marks a failed switch.
              if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
                return 2;
              }
              // The way in is open to this user: only the peer check may turn it away.
              const int fd = connect_raw(path);
              // 3 means the permissions, not the peer check, stopped this user, and the rest would
              // prove nothing.
              if (fd < 0) {
                return 3;
              }
              ::close(fd);
              // 1 means the first copy acknowledged a message from another user; 0 means it was
              // closed without an ack.
              return acknowledged_after_sending(path, message) ? 1 : 0;
            }),
            0);
  // Made private again before the ordinary hand-off, since a folder others can reach is refused by
  // ensure_private_folder, as the 0750 case below shows.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);

  // The first copy still answers a start from its own user after turning the other user away.
  expect_hand_off(folder_, start_number(1));
  const auto taken = next_start_taken();
  ASSERT_TRUE(taken);
  expect_same(*taken, start_number(1));
}

TEST_F(SingleInstanceProcesses, MalformedTruncatedAndOversizedMessagesAreDroppedAndTheFirstGoesOn) {
  start_first_copy();
  const std::string good = *encode_handoff_message(start_number(99));
  // The first 9 bytes of a real message serve as a header; the four bytes from offset 5 are then
  // set to MAX_HANDOFF_MESSAGE_BYTES, and 64 KiB of filler follows.
  std::string oversized_header = good.substr(0, 9);
  const auto too_long = static_cast<std::uint32_t>(MAX_HANDOFF_MESSAGE_BYTES);
  std::memcpy(oversized_header.data() + 5, &too_long, sizeof too_long);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing at all", ""},
      {"not a hand-off", "GET / HTTP/1.1\r\n\r\n"},
      {"other version", "VKHO\x02" + good.substr(5)},
      {"header cut short", good.substr(0, 7)},
      {"body cut short", good.substr(0, good.size() - 3)},
      {"declared longer than the bound",
       oversized_header + std::string(std::size_t{64} * 1024, 'x')},
      {"a lying argument count", "VKHO\x01\x0C\0\0\0"s + "\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF"s},
  };
  // Each bad message goes on its own connection, so one drop cannot hide another; none may be
  // acknowledged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(acknowledged_after_sending(socket_path(), c.bytes));
  }

  // A good start afterwards shows that the listener went on after all seven bad messages.
  expect_hand_off(folder_, start_number(1));
  const auto taken = next_start_taken();
  ASSERT_TRUE(taken);
  expect_same(*taken, start_number(1));
}

TEST_F(SingleInstanceProcesses, AStalledSenderIsDroppedAfterTheBoundAndTheFirstGoesOn) {
  // With IMPATIENT, the first copy's 200 ms receive bound is what drops the stalled peer.
  start_first_copy(IMPATIENT);
  const std::string good = *encode_handoff_message(start_number(99));
  const int stalled = connect_raw(socket_path());
  ASSERT_GE(stalled, 0);
  // Half a message with the connection left open, so only the listener's bound can end it.
  ASSERT_EQ(::send(stalled, good.data(), good.size() / 2, MSG_NOSIGNAL),
            static_cast<ssize_t>(good.size() / 2));

  // The stalled sender, read beside this start, is dropped at its own bound.
  expect_hand_off(folder_, start_number(1),
                  {.connect = IMPATIENT.connect, .exchange = 10s, .receive = IMPATIENT.receive});
  ::close(stalled);
  // The later start was given a 10 s exchange bound, so the first copy's 200 ms receive bound, not
  // this start's own timeout, decides the outcome.
  const auto taken = next_start_taken();
  ASSERT_TRUE(taken);
  expect_same(*taken, start_number(1));
}

// Peers that connect and then send nothing, or half a message, and keep the connection open:
// more of them than the listener reads at once. A real start with the usual timeouts still
// hands off; were connections served one after another, it would wait behind each in turn.
TEST_F(SingleInstanceProcesses, ConnectionsHeldOpenDelayNoRealStart) {
  start_first_copy();
  const std::string good = *encode_handoff_message(start_number(98));
  std::vector<int> held;
  // Even-numbered connections send nothing and odd ones half a message; all stay open until the
  // end of the test.
  for (std::size_t n = 0; n < InstanceListener::MAX_PENDING_CONNECTIONS + 4; ++n) {
    const int fd = connect_raw(socket_path());
    ASSERT_GE(fd, 0);
    if (n % 2 == 1) {
      ASSERT_EQ(::send(fd, good.data(), good.size() / 2, MSG_NOSIGNAL),
                static_cast<ssize_t>(good.size() / 2));
    }
    held.push_back(fd);
  }
  expect_hand_off(folder_, start_number(1));
  expect_hand_off(folder_, start_number(2));
  // Both starts arrive, in order, while every held connection is still open.
  for (const int n : {1, 2}) {
    const auto taken = next_start_taken();
    ASSERT_TRUE(taken);
    expect_same(*taken, start_number(n));
  }
  for (const int fd : held) {
    ::close(fd);
  }
}

// A copy that holds the lock but does not answer: it never binds, never accepts, or reads and
// never acknowledges. The later start goes on as an ordinary copy, without the lock.
TEST_F(SingleInstanceProcesses, AnUnreachableHolderLetsTheNextStartGoOnAsAnOrdinaryCopy) {
  enum class Holder { no_socket, never_accepts, never_acks };
  for (const auto holder : {Holder::no_socket, Holder::never_accepts, Holder::never_acks}) {
    SCOPED_TRACE(static_cast<int>(holder));
    std::array<int, 2> ready{};
    // The ready pipe makes the test wait until the holder has the lock and its socket in place, so
    // the claim below cannot win the lock first.
    ASSERT_EQ(::pipe2(ready.data(), O_CLOEXEC), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // The holder takes the lock file a real copy uses and clears any old socket, so the claim
      // finds the lock held and only this holder's socket, or none.
      const int lock = ::open(lock_path().c_str(), O_RDWR | O_CREAT, 0600);
      ::flock(lock, LOCK_EX);
      ::unlink(socket_path().c_str());
      const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // no_socket leaves its socket unbound, so nothing listens at the path.
      if (holder != Holder::no_socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        (void)::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listening, 4);
      }
      (void)write_all(ready[1], "R", 1);
      // never_acks drains each connection until the peer closes or an error, never writing a byte,
      // then takes the next; the other two holders go to the pause loop below.
      while (holder == Holder::never_acks) {
        const int connection = ::accept(listening, nullptr, nullptr);
        char sink[4096];
        while (::read(connection, sink, sizeof sink) > 0) {
        }
      }
      while (true) {
        ::pause();
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_TRUE(read_all(ready[0], &byte, 1));
    ::close(ready[0]);

    // IMPATIENT keeps each of the three rounds short.
    auto claim = claim_instance(
        folder_, start_number(1), [](const SecondInstance&) { return false; }, IMPATIENT);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->role, InstanceRole::first);
    EXPECT_EQ(claim->hold, nullptr);
    // Killing the holder each round releases its lock before the next holder takes it.
    kill_child();
  }
}

TEST(SingleInstanceFolder, IsInTheRuntimeFolderOrElseAPrivateFolderOfTheUsersCache) {
  const struct {
    InstanceEnvironment environment;
    std::optional<std::string> folder;
  } cases[] = {
      {{.runtime_dir = "/run/user/1000", .cache_home = "/c", .home = "/home/ann"},
       "/run/user/1000/ru.veskaro.desktop"},
      {{.runtime_dir = std::nullopt, .cache_home = "/c", .home = "/home/ann"},
       "/c/ru.veskaro.desktop.instance"},
      {{.runtime_dir = std::nullopt, .cache_home = std::nullopt, .home = "/home/ann"},
       "/home/ann/.cache/ru.veskaro.desktop.instance"},
      // Relative or empty values are invalid and count as unset.
      {{.runtime_dir = "run", .cache_home = "", .home = "/home/ann"},
       "/home/ann/.cache/ru.veskaro.desktop.instance"},
      {{.runtime_dir = "", .cache_home = "c", .home = std::nullopt}, std::nullopt},
  };
  // With a runtime folder the identifier is added as is; without one, ".instance" is added too and
  // the folder goes under cache_home, or else under home's .cache. For example, "run" and "" are
  // invalid, so that case falls through to /home/ann/.cache.
  for (const auto& c : cases) {
    const auto folder = instance_folder_path("ru.veskaro.desktop", c.environment);
    EXPECT_EQ(folder ? std::optional<std::string>(*folder) : std::nullopt, c.folder);
  }
  // Empty and dot identifiers and ones with a slash are refused even with a valid runtime folder.
  for (const char* identifier : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(instance_folder_path(
        identifier, {.runtime_dir = "/run/user/1000", .cache_home = {}, .home = {}}))
        << identifier;
  }
}

TEST(SingleInstanceFolder, IsCreatedPrivateAndRefusedWhenOthersCouldReachIt) {
  std::string pattern = (fs::temp_directory_path() / "veskaro-folder-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string root = pattern;

  const auto created = root + "/parents/made/too";
  // The missing parents are made as well; the next checks show the leaf and the parent it made are
  // both 0700.
  ASSERT_TRUE(ensure_private_folder(created));
  struct stat status {};
  ASSERT_EQ(::stat(created.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat((root + "/parents").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  EXPECT_TRUE(ensure_private_folder(created));  // an existing private folder is fine

  const auto shared = root + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // chmod after mkdir sets 0750 exactly, whatever the umask; group access alone is enough to be
  // refused.
  ASSERT_EQ(::chmod(shared.c_str(), 0750), 0);
  EXPECT_FALSE(ensure_private_folder(shared));

  const auto link = root + "/link";
  ASSERT_EQ(::symlink(created.c_str(), link.c_str()), 0);
  // A symlink is refused even though it points at a private folder.
  EXPECT_FALSE(ensure_private_folder(link));

  const auto file = root + "/file";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(ensure_private_folder(file));

  // Only root can give a folder to another owner.
  if (::geteuid() == 0) {
    const auto foreign = root + "/foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), NOBODY, NOBODY), 0);
    EXPECT_FALSE(ensure_private_folder(foreign));
  }
  fs::remove_all(root);
}

TEST(SingleInstanceStart, CarriesThisProcesssArgumentsWorkingDirectoryAndToken) {
  const auto start = veskaro::shell::posix::this_start("tok");
  ASSERT_FALSE(start.args.empty());
  // The first argument is this test program's path, so its file name is the test binary's.
  EXPECT_EQ(fs::path(start.args.front()).filename(), "unit_tests");
  EXPECT_EQ(start.cwd, fs::current_path().string());
  EXPECT_EQ(start.activation_token, "tok");
}

}  // namespace
