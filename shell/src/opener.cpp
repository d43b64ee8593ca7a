#include "veskaro/shell/opener.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "commands/command_table.hpp"
#include "core.hpp"
#include "page_channel.hpp"

namespace veskaro::shell {

namespace {

constexpr std::string_view OPEN_URL_COMMAND = "opener:open_url";
constexpr std::string_view REVEAL_COMMAND = "opener:reveal_item_in_dir";

// Ctrl- or Shift-clicks and "_blank" clicks on web, mail and telephone links become requests
// to open the link outside. It listens late (bubbling, on window), so any earlier listener
// that cancelled the click wins. Only pages granted the command get anything opened.
constexpr std::string_view LINK_SCRIPT_HEAD = R"js((() => {
  const PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.tagName === 'A');
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try { address = new URL(link.href); } catch { return; }
    if (!PROTOCOLS.includes(address.protocol)) return;
    event.preventDefault();
    const id = 'opener-' + Math.random().toString(36).slice(2);
    window.postMessage({ kind: ')js";
constexpr std::string_view LINK_SCRIPT_MIDDLE = "', id, command: '";
constexpr std::string_view LINK_SCRIPT_TAIL = R"js(', args: { url: link.href } }, '*');
  });
})();)js";

std::string link_script() {
  std::string script(LINK_SCRIPT_HEAD);
  script.append(detail::INVOKE_KIND)
      .append(LINK_SCRIPT_MIDDLE)
      .append(OPEN_URL_COMMAND)
      .append(LINK_SCRIPT_TAIL);
  return script;
}

// The commands take {"<member>": "<text>"} and nothing else; they answer null once the
// system has taken the request.
template <class Act>
PageCommandHandler on_sole_text(std::string_view member, Act act) {
  return [member, act](const PageCaller& caller,
                       const commands::Arguments& args) -> Result<nlohmann::json> {
    auto text = commands::sole_text(args, member);
    if (!text) {
      return text.error();
    }
    if (auto done = act(caller.app, *text); !done) {
      return done.error();
    }
    return nlohmann::json(nullptr);
  };
}

}  // namespace

Status open_url(const AppHandle& app, std::string_view url) {
  return detail::core_of(app)->backend().open_url(url);
}

void open_url_in_background(const AppHandle& app, std::string url,
                            std::function<void(Status)> on_done) {
  detail::core_of(app)->backend().open_url_in_background(std::move(url), std::move(on_done));
}

std::optional<std::chrono::steady_clock::time_point> last_user_input(const AppHandle& app) {
  return detail::core_of(app)->facts().last_user_press();
}

Status reveal_item_in_dir(const AppHandle& app, std::string_view path) {
  return detail::core_of(app)->backend().reveal_item_in_dir(path);
}

void reveal_download(const AppHandle& app, std::string path) {
  detail::core_of(app)->backend().reveal_download(std::move(path));
}

Result<Startup> UrlOpener::initialise(AppHandle /*app*/) {
  return Startup::proceed;
}

std::vector<InitializationScript> UrlOpener::page_scripts() const {
  return {{.source = link_script(), .main_frame_only = false}};
}

std::vector<PageCommand> UrlOpener::page_commands() const {
  return {
      {OPEN_URL_COMMAND, on_sole_text("url", open_url)},
      {REVEAL_COMMAND, on_sole_text("path", reveal_item_in_dir)},
  };
}

}  // namespace veskaro::shell
