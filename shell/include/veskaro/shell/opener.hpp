// The system URL opener: hands addresses and files to the user's default programs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/application.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

// Opens the address with the user's default handler for its scheme. Returns once the
// handler has been started, not when it finishes. The text is passed on unchanged.
Status open_url(const AppHandle& app, std::string_view url);

// Starts the default handler without holding up the event loop; the outcome comes to on_done
// on the event-loop thread.
void open_url_in_background(const AppHandle& app, std::string url,
                            std::function<void(Status)> on_done);

// When the user last pressed a key or a mouse button in one of the application's windows, for
// limits that let user actions through; nothing when the platform does not say.
[[nodiscard]] std::optional<std::chrono::steady_clock::time_point> last_user_input(
    const AppHandle& app);

// Shows the file selected in its folder in the system file manager.
Status reveal_item_in_dir(const AppHandle& app, std::string_view path);

// Shows a finished download selected in its folder without holding up the event loop; when the
// file manager cannot show it, a desktop notice names the file instead.
void reveal_download(const AppHandle& app, std::string path);

// Registers the opener with the application. Its page script turns modified or "_blank"
// clicks on web, mail and telephone links into requests to open them, which only pages
// allowed to call the opener's commands can make.
class UrlOpener final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }
  Result<Startup> initialise(AppHandle app) override;
  [[nodiscard]] std::vector<InitializationScript> page_scripts() const override;
  [[nodiscard]] std::vector<PageCommand> page_commands() const override;
};

}  // namespace veskaro::shell
