#include "veskaro/shell/single_instance.hpp"

#include <cstdio>
#include <utility>

#include "core.hpp"

namespace veskaro::shell {

SingleInstance::SingleInstance(Callback on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

Result<Startup> SingleInstance::initialise(AppHandle app) {
  detail::Core* core = app.core();
  auto claimed = core->backend().claim_single_instance(
      core->config().identifier,
      [core, callback = on_second_instance_](detail::SecondInstance start) {
        core->backend().set_activation_token(std::move(start.activation_token));
        if (callback) {
          callback(AppHandle(core), std::move(start.args), std::move(start.cwd));
        }
      });
  if (!claimed) {
    // A guard that cannot be set up (a folder that is not safe, a path too long for a socket)
    // is no reason to refuse the user a window: this copy runs unguarded.
    std::fprintf(stderr, "single-instance guard is off: %s\n", claimed.error().message.c_str());
    return Startup::proceed;
  }
  return *claimed == detail::InstanceRole::handed_off ? Startup::end_process : Startup::proceed;
}

}  // namespace veskaro::shell
