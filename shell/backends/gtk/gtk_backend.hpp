// GTK 3 + WebKitGTK 4.1 backend: the only place that sees GTK, GDK, GLib or WebKit types.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "../../src/backend.hpp"

namespace veskaro::shell::gtk {

// Owns the web context that every window's web view shares (one profile per application).
class GtkBackend final : public detail::Backend {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;

  Status initialise(const ShellConfiguration& configuration) override;
  [[nodiscard]] bool on_main_thread() const override;
  Result<std::unique_ptr<detail::NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
      detail::WindowObserver observer, detail::NativeWindow* opener) override;
  Result<std::vector<Monitor>> monitors() override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  Status post(std::function<void()> task) override;

 private:
  WebKitWebContext* context_ = nullptr;
  bool quitting_ = false;
};

}  // namespace veskaro::shell::gtk
