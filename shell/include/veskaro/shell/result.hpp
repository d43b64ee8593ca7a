// Failures are values: every fallible shell operation returns a Result or a Status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace veskaro::shell {

// What kind of failure it was, for callers that act on it; the message is for people.
enum class ErrorKind : std::uint8_t {
  invalid_argument,  // the caller's input is malformed or out of range
  not_found,         // no such window, file, handle or listener
  not_allowed,       // refused by a permission check, or on the wrong thread
  unavailable,       // the event loop, display, engine or a system service cannot be reached
  platform,          // the operating system or the engine reported a failure
};

struct Error {
  ErrorKind kind;
  std::string message;
};

namespace detail {
// Reading the wrong half of a Result is a programming error: end loudly, never read garbage.
[[noreturn]] inline void result_misuse(const char* what) noexcept {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::move(value)) {
  }  // NOLINT(google-explicit-constructor): Result<T> stands in for T
  Result(Error error)
      : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor): and for Error

  [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  [[nodiscard]] T& value() & { return *checked_value(); }
  [[nodiscard]] const T& value() const& { return *checked_value(); }
  [[nodiscard]] T&& value() && { return std::move(*checked_value()); }
  [[nodiscard]] const Error& error() const& {
    const auto* error = std::get_if<Error>(&state_);
    if (error == nullptr) {
      detail::result_misuse("Result::error() called on a success");
    }
    return *error;
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  T* checked_value() {
    auto* value = std::get_if<T>(&state_);
    if (value == nullptr) {
      detail::result_misuse("Result::value() called on an error");
    }
    return value;
  }
  const T* checked_value() const {
    const auto* value = std::get_if<T>(&state_);
    if (value == nullptr) {
      detail::result_misuse("Result::value() called on an error");
    }
    return value;
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error)
      : error_(std::move(error)) {
  }  // NOLINT(google-explicit-constructor): Status stands in for Error

  [[nodiscard]] bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  [[nodiscard]] const Error& error() const& {
    if (!error_) {
      detail::result_misuse("Status::error() called on a success");
    }
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status success() {
  return {};
}

}  // namespace veskaro::shell
