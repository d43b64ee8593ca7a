// The handlers a window registered on its web view's objects, each kept with its token, so that
// every one is removed when the window ends (or its web view is made again) and no callback
// reaches a window that is gone.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace veskaro::shell::win32 {

class EventRegistrations {
 public:
  EventRegistrations() = default;
  EventRegistrations(const EventRegistrations&) = delete;
  EventRegistrations& operator=(const EventRegistrations&) = delete;
  EventRegistrations(EventRegistrations&&) = delete;
  EventRegistrations& operator=(EventRegistrations&&) = delete;
  ~EventRegistrations() { remove_all(); }

  // Keeps a registration whose add call returned `added`, with a reference to its source until
  // it is removed through `remove` (the source's remove_ method). Returns `added`.
  template <typename Source, typename Remove>
  HRESULT keep(Source* source, HRESULT added, EventRegistrationToken token, Remove remove) {
    if (SUCCEEDED(added) && source != nullptr) {
      source->AddRef();
      removals_.emplace_back([source, token, remove] {
        (source->*remove)(token);
        source->Release();
      });
    }
    return added;
  }

  // Removes every handler kept, the latest first.
  void remove_all() {
    auto removals = std::exchange(removals_, {});
    while (!removals.empty()) {
      auto removal = std::move(removals.back());
      removals.pop_back();
      removal();
    }
  }

  [[nodiscard]] std::size_t size() const { return removals_.size(); }

 private:
  std::vector<std::function<void()>> removals_;
};

}  // namespace veskaro::shell::win32
