#include "veskaro/shell/single_instance.hpp"

#include <cstdio>
#include <utility>

#include "core.hpp"
#include "instance_claim.hpp"

namespace veskaro::shell {

SingleInstance::SingleInstance(Callback on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

SingleInstance::~SingleInstance() = default;

Result<Startup> SingleInstance::initialise(AppHandle app) {
  detail::Core* core = detail::core_of(app);
  // A later start reaches the callback on the event-loop thread, whatever thread the system's
  // mechanism received it on.
  auto receive = [core, callback = on_second_instance_](detail::SecondInstance start) {
    return core->backend()
        .post([core, callback, start = std::move(start)]() mutable {
          core->backend().set_activation_token(std::move(start.activation_token));
          if (callback) {
            callback(AppHandle(core), std::move(start.args), std::move(start.cwd));
          }
        })
        .ok();
  };
  auto claimed = detail::claim_application(core->config().identifier, std::move(receive));
  if (!claimed) {
    // A guard that cannot be set up (a folder that is not safe, a path too long for a socket)
    // is no reason to refuse the user a window: this copy runs unguarded.
    std::fprintf(stderr, "single-instance guard is off: %s\n", claimed.error().message.c_str());
    return Startup::proceed;
  }
  hold_ = std::move(claimed->hold);
  return claimed->role == detail::InstanceRole::handed_off ? Startup::end_process
                                                           : Startup::proceed;
}

}  // namespace veskaro::shell
