// The single-instance guard: one running copy per user and application identifier.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/application.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

namespace detail {
class InstanceHold;
}  // namespace detail

// Register it first. While the application is built it claims the application for this user:
// a later copy hands its arguments and working directory to the running one and ends with
// status 0 before any window exists. The running copy gets each later start through the
// callback, on the event-loop thread; a window's next focus request then uses the activation
// token of that start, so the window manager lets it come to the front.
class SingleInstance final : public Extension {
 public:
  using Callback =
      std::function<void(AppHandle app, std::vector<std::string> args, std::string cwd)>;

  explicit SingleInstance(Callback on_second_instance);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  SingleInstance(SingleInstance&&) = delete;
  SingleInstance& operator=(SingleInstance&&) = delete;

  [[nodiscard]] std::string_view name() const override { return "single-instance"; }
  Result<Startup> initialise(AppHandle app) override;

 private:
  Callback on_second_instance_;
  // The claim this copy holds (lock and receiving end) for as long as the application lives;
  // it stops receiving before the backend it posts to is gone.
  std::unique_ptr<detail::InstanceHold> hold_;
};

}  // namespace veskaro::shell
