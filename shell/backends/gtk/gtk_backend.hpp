// GTK 3 + WebKitGTK 4.1 backend: the only place that sees GTK, GDK, GLib or WebKit types.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include "../../src/backend.hpp"
#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

// Owns the web context that every window's web view shares (one profile per application).
class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(const detail::BackendSettings& settings) : settings_(settings) {}
  ~GtkBackend() override = default;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;
  GtkBackend(GtkBackend&&) = delete;
  GtkBackend& operator=(GtkBackend&&) = delete;

  Status initialise(const ShellConfiguration& configuration) override;
  [[nodiscard]] bool on_main_thread() const override;
  Result<std::unique_ptr<detail::NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
      detail::WindowObserver observer, detail::NativeWindow* opener) override;
  Result<std::vector<Monitor>> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  Result<std::string> user_folder(UserFolder folder) override;
  void set_activation_token(std::string token) override;
  Status open_url(std::string_view url) override;
  Status reveal_item_in_dir(std::string_view path) override;
  void open_url_in_background(std::string url, std::function<void(Status)> on_done) override;
  void reveal_download(std::string path) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  Status post(std::function<void()> task) override;

 private:
  // Made on first use (see initialise).
  WebKitWebContext* web_context();

  detail::BackendSettings settings_;
  std::string identifier_;
  std::string site_host_;
  GObjectPtr<WebKitWebContext> context_;
  // Read by post(), which the single-instance listener calls from its own thread.
  std::atomic<bool> quitting_ = false;
};

}  // namespace veskaro::shell::gtk
