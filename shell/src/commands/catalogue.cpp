/*
 * Holds the fixed list of command names pages may ask for, each with its group, and runs the
 * handlers for the names that need no window or web view. DefaultCommands::call looks the name up
 * in handlers_ and hands the argument text to reply_to_call. Through a member-function pointer,
 * the matching handler then runs on the decoded Arguments. Each handler first refuses members it
 * does not take, then answers from the host, the event bus or the resource table. events_ and
 * resources_ are shared by every caller and keyed by window label: event sends come back as
 * deliveries that deliver posts through the host, and forget_page drops a window's entries from
 * both.
 */
#include "commands/catalogue.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "commands/paths.hpp"

namespace veskaro::shell::commands {

namespace {

using Json = nlohmann::json;
using G = CommandGroup;

// Searched only by linear scan in is_catalogued. Many names here, such as window:create or
// opener:open_url, have no entry in handlers_, so is_catalogued and handles can disagree.
constexpr std::array CATALOGUE = {
    // application
    CatalogueEntry{"app:name", G::application},
    CatalogueEntry{"app:version", G::application},
    CatalogueEntry{"app:identifier", G::application},
    CatalogueEntry{"app:bundle_type", G::application},
    CatalogueEntry{"app:shell_version", G::application},
    CatalogueEntry{"app:supports_multiple_windows", G::application},
    CatalogueEntry{"app:listen", G::application},
    CatalogueEntry{"app:unlisten", G::application},
    CatalogueEntry{"app:show", G::application},
    CatalogueEntry{"app:hide", G::application},
    CatalogueEntry{"app:set_theme", G::application},
    CatalogueEntry{"app:default_window_icon", G::application},
    CatalogueEntry{"app:remove_data_store", G::application},
    // events
    CatalogueEntry{"event:emit", G::events},
    CatalogueEntry{"event:emit_to", G::events},
    CatalogueEntry{"event:listen", G::events},
    CatalogueEntry{"event:unlisten", G::events},
    // paths
    CatalogueEntry{"path:basename", G::paths},
    CatalogueEntry{"path:dirname", G::paths},
    CatalogueEntry{"path:extname", G::paths},
    CatalogueEntry{"path:is_absolute", G::paths},
    CatalogueEntry{"path:join", G::paths},
    CatalogueEntry{"path:normalize", G::paths},
    CatalogueEntry{"path:resolve", G::paths},
    CatalogueEntry{"path:resolve_directory", G::paths},
    // resources
    CatalogueEntry{"resources:close", G::resources},
    // web views
    CatalogueEntry{"webview:list", G::webviews},
    CatalogueEntry{"webview:position", G::webviews},
    CatalogueEntry{"webview:size", G::webviews},
    CatalogueEntry{"webview:toggle_devtools", G::webviews},
    CatalogueEntry{"webview:create", G::webviews},
    CatalogueEntry{"webview:close", G::webviews},
    CatalogueEntry{"webview:navigate", G::webviews},
    CatalogueEntry{"webview:set_position", G::webviews},
    CatalogueEntry{"webview:set_size", G::webviews},
    CatalogueEntry{"webview:set_focus", G::webviews},
    CatalogueEntry{"webview:show", G::webviews},
    CatalogueEntry{"webview:hide", G::webviews},
    CatalogueEntry{"webview:set_zoom", G::webviews},
    CatalogueEntry{"webview:print", G::webviews},
    CatalogueEntry{"webview:clear_browsing_data", G::webviews},
    // windows
    CatalogueEntry{"window:list", G::windows},
    CatalogueEntry{"window:title", G::windows},
    CatalogueEntry{"window:theme", G::windows},
    CatalogueEntry{"window:scale_factor", G::windows},
    CatalogueEntry{"window:inner_position", G::windows},
    CatalogueEntry{"window:outer_position", G::windows},
    CatalogueEntry{"window:inner_size", G::windows},
    CatalogueEntry{"window:outer_size", G::windows},
    CatalogueEntry{"window:cursor_position", G::windows},
    CatalogueEntry{"window:current_monitor", G::windows},
    CatalogueEntry{"window:primary_monitor", G::windows},
    CatalogueEntry{"window:available_monitors", G::windows},
    CatalogueEntry{"window:monitor_from_point", G::windows},
    CatalogueEntry{"window:activity_name", G::windows},
    CatalogueEntry{"window:scene_identifier", G::windows},
    CatalogueEntry{"window:is_focused", G::windows},
    CatalogueEntry{"window:is_visible", G::windows},
    CatalogueEntry{"window:is_enabled", G::windows},
    CatalogueEntry{"window:is_maximized", G::windows},
    CatalogueEntry{"window:is_minimized", G::windows},
    CatalogueEntry{"window:is_fullscreen", G::windows},
    CatalogueEntry{"window:is_decorated", G::windows},
    CatalogueEntry{"window:is_resizable", G::windows},
    CatalogueEntry{"window:is_closable", G::windows},
    CatalogueEntry{"window:is_maximizable", G::windows},
    CatalogueEntry{"window:is_minimizable", G::windows},
    CatalogueEntry{"window:is_always_on_top", G::windows},
    CatalogueEntry{"window:internal_toggle_maximize", G::windows},
    CatalogueEntry{"window:create", G::windows},
    CatalogueEntry{"window:close", G::windows},
    CatalogueEntry{"window:destroy", G::windows},
    CatalogueEntry{"window:set_title", G::windows},
    CatalogueEntry{"window:set_size", G::windows},
    CatalogueEntry{"window:set_position", G::windows},
    CatalogueEntry{"window:minimize", G::windows},
    CatalogueEntry{"window:unminimize", G::windows},
    CatalogueEntry{"window:maximize", G::windows},
    CatalogueEntry{"window:unmaximize", G::windows},
    CatalogueEntry{"window:set_fullscreen", G::windows},
    CatalogueEntry{"window:set_decorations", G::windows},
    CatalogueEntry{"window:set_always_on_top", G::windows},
    CatalogueEntry{"window:set_focus", G::windows},
    CatalogueEntry{"window:show", G::windows},
    CatalogueEntry{"window:hide", G::windows},
    // the system URL opener
    CatalogueEntry{"opener:open_url", G::opener},
    CatalogueEntry{"opener:open_path", G::opener},
    CatalogueEntry{"opener:reveal_item_in_dir", G::opener},
    // the window-state store
    CatalogueEntry{"window_state:save", G::window_state},
    CatalogueEntry{"window_state:restore", G::window_state},
    CatalogueEntry{"window_state:filename", G::window_state},
};

// These are the only names app:listen accepts, matched exactly; the native side sends them through
// emit_application_event.
constexpr std::array APPLICATION_EVENTS = {WINDOW_CREATED_EVENT, WINDOW_DESTROYED_EVENT,
                                           WINDOW_FOCUSED_EVENT, WINDOW_BLURRED_EVENT,
                                           THEME_CHANGED_EVENT};

// Names a page may pass to path:resolve_directory. The error text in path_resolve_directory lists
// the same eleven by hand, so a new entry needs both changed and the array size raised.
constexpr std::array<std::pair<std::string_view, UserFolder>, 11> USER_FOLDER_NAMES = {{
    {"home", UserFolder::home},
    {"desktop", UserFolder::desktop},
    {"documents", UserFolder::documents},
    {"downloads", UserFolder::downloads},
    {"pictures", UserFolder::pictures},
    {"music", UserFolder::music},
    {"videos", UserFolder::videos},
    {"config", UserFolder::config},
    {"data", UserFolder::data},
    {"cache", UserFolder::cache},
    {"temp", UserFolder::temp},
}};

// Refuses any member at all, such as {"x":1} for app:name. value is computed before this runs, so
// the configuration is read even when the call is then refused.
Result<Json> no_arguments(const Arguments& args, Json value) {
  if (auto only = args.allow_only({}); !only) {
    return only.error();
  }
  return value;
}

// The one "path" member of the single-path operations.
Result<std::string> path_argument(const Arguments& args) {
  if (auto only = args.allow_only({"path"}); !only) {
    return only.error();
  }
  return args.required_text("path");
}

// Same shape as path_argument but for a list: up to MAX_LIST_ITEMS strings, each at most
// MAX_TEXT_BYTES.
Result<std::vector<std::string>> paths_argument(const Arguments& args) {
  if (auto only = args.allow_only({"paths"}); !only) {
    return only.error();
  }
  return args.required_text_list("paths");
}

Result<ListenerId> listener_id_argument(const Arguments& args) {
  if (auto only = args.allow_only({"id"}); !only) {
    return only.error();
  }
  // The lower bound 1 refuses 0 and negatives; the upper bound keeps ids a page can hold exactly
  // in a JavaScript number.
  auto id = args.required_integer("id", 1, MAX_SAFE_INTEGER);
  if (!id) {
    return id.error();
  }
  return static_cast<ListenerId>(*id);
}

// An event name from a page: well formed and not one of the application's own.
Result<std::string> page_event_argument(const Arguments& args) {
  // Does not check for stray members; each caller runs allow_only with its own list first.
  auto event = args.required_text("event", MAX_EVENT_NAME_BYTES);
  if (!event) {
    return event.error();
  }
  // The name checker's message is kept but filed under the 'event' member.
  if (auto valid = check_event_name(*event); !valid) {
    return argument_error("event", valid.error().message);
  }
  // Keeps pages from emitting or following, through the event: commands, a name the application
  // uses for its own events; app:listen is the way to follow those.
  if (is_application_event(*event)) {
    return argument_error("event", "names beginning with \"" +
                                       std::string(APPLICATION_EVENT_PREFIX) +
                                       "\" are the application's own (see app:listen)");
  }
  return event;
}

// Turns a typed result into a JSON reply by moving the value out; an error passes through
// unchanged.
template <class T>
Result<Json> as_json(Result<T> result) {
  if (!result) {
    return result.error();
  }
  return Json(std::move(result).value());
}

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const CatalogueEntry> command_catalogue() {
  return CATALOGUE;
}

// Exact, case-sensitive match against every entry.
bool is_catalogued(std::string_view command) {
  return std::ranges::any_of(CATALOGUE, [&](const auto& entry) { return entry.name == command; });
}

// Exact match, so "Downloads" is not found; path_resolve_directory replaces this not_found with an
// invalid_argument error.
Result<UserFolder> user_folder_named(std::string_view name) {
  const auto it =
      std::ranges::find(USER_FOLDER_NAMES, name, &std::pair<std::string_view, UserFolder>::first);
  if (it == USER_FOLDER_NAMES.end()) {
    return Error{ErrorKind::not_found, "no standard folder of that name"};
  }
  return it->second;
}

// The keys are string literals with static storage, so the string_view keys never dangle.
// std::less<> lets handles and call search with a string_view without building a string.
// app:unlisten and event:unlisten share one handler.
DefaultCommands::DefaultCommands(CommandHost& host)
    : host_(host),
      handlers_{
          {"app:name", &DefaultCommands::app_name},
          {"app:version", &DefaultCommands::app_version},
          {"app:identifier", &DefaultCommands::app_identifier},
          {"app:bundle_type", &DefaultCommands::app_bundle_type},
          {"app:shell_version", &DefaultCommands::app_shell_version},
          {"app:supports_multiple_windows", &DefaultCommands::app_supports_multiple_windows},
          {"app:listen", &DefaultCommands::app_listen},
          {"app:unlisten", &DefaultCommands::unlisten},
          {"event:emit", &DefaultCommands::event_emit},
          {"event:emit_to", &DefaultCommands::event_emit_to},
          {"event:listen", &DefaultCommands::event_listen},
          {"event:unlisten", &DefaultCommands::unlisten},
          {"path:basename", &DefaultCommands::path_basename},
          {"path:dirname", &DefaultCommands::path_dirname},
          {"path:extname", &DefaultCommands::path_extname},
          {"path:is_absolute", &DefaultCommands::path_is_absolute},
          {"path:join", &DefaultCommands::path_join},
          {"path:normalize", &DefaultCommands::path_normalize},
          {"path:resolve", &DefaultCommands::path_resolve},
          {"path:resolve_directory", &DefaultCommands::path_resolve_directory},
          {"resources:close", &DefaultCommands::resources_close},
      } {}

bool DefaultCommands::handles(std::string_view command) const {
  return handlers_.contains(command);
}

Result<std::string> DefaultCommands::call(std::string_view caller_label, std::string_view command,
                                          std::string_view args_json) {
  // An unknown name gets not_found before its argument text is decoded.
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) {
    return Error{ErrorKind::not_found, "no such command"};
  }
  // reply_to_call receives the argument text and a callback; the callback runs the handler found
  // above on this object through the member-function pointer.
  return reply_to_call(args_json, [&](const Arguments& args) {
    return (this->*(handler->second))(caller_label, args);
  });
}

// Skips page_event_argument, so the native side can send names in the application prefix that
// pages may not use.
void DefaultCommands::emit_application_event(std::string_view event, const Json& payload) {
  deliver(events_.emit(event, payload));
}

// Clears the label from both stores, so a later page under the same label starts with no listeners
// or handles from before.
void DefaultCommands::forget_page(std::string_view label) {
  events_.forget_window(label);
  resources_.forget_window(label);
}

// Posts each delivery in turn; one failed post stops none of the others and is not reported to
// whoever sent the event.
void DefaultCommands::deliver(const std::vector<EventDelivery>& deliveries) {
  for (const auto& delivery : deliveries) {
    // A window that cannot take the message (closing, its page gone) misses this event only.
    (void)host_.post_page_message(delivery.label, delivery.message);
  }
}

// ---------------------------------------------------------------- application

Result<Json> DefaultCommands::app_name(std::string_view /*caller*/, const Arguments& args) {
  // Like every zero-argument getter here, the answer is fixed, and no_arguments only decides
  // whether it is sent.
  return no_arguments(args, host_.configuration().package.name);
}

Result<Json> DefaultCommands::app_version(std::string_view /*caller*/, const Arguments& args) {
  return no_arguments(args, host_.configuration().package.version.to_string());
}

Result<Json> DefaultCommands::app_identifier(std::string_view /*caller*/, const Arguments& args) {
  return no_arguments(args, host_.configuration().identifier);
}

// How this copy was packaged; a copy run from a build has no package.
Result<Json> DefaultCommands::app_bundle_type(std::string_view /*caller*/, const Arguments& args) {
  // An absent bundle_type is answered as JSON null rather than as an empty string.
  const auto& bundle_type = host_.configuration().package.bundle_type;
  return no_arguments(args, bundle_type ? Json(*bundle_type) : Json(nullptr));
}

Result<Json> DefaultCommands::app_shell_version(std::string_view /*caller*/,
                                                const Arguments& args) {
  return no_arguments(args, SHELL_VERSION);
}

Result<Json> DefaultCommands::app_supports_multiple_windows(std::string_view /*caller*/,
                                                            const Arguments& args) {
  // A constant answer, whatever the host says.
  return no_arguments(args, true);
}

Result<Json> DefaultCommands::app_listen(std::string_view caller, const Arguments& args) {
  if (auto only = args.allow_only({"event"}); !only) {
    return only.error();
  }
  auto event = args.required_text("event", MAX_EVENT_NAME_BYTES);
  if (!event) {
    return event.error();
  }
  // Matched exactly against the five entries of APPLICATION_EVENTS, so no check_event_name pass is
  // needed here.
  if (std::ranges::find(APPLICATION_EVENTS, *event) == APPLICATION_EVENTS.end()) {
    return argument_error("event", "not an application event");
  }
  // Registers under the caller's label, which forget_page later clears; the reply is whatever
  // events_.listen returns, as JSON.
  return as_json(events_.listen(caller, *event));
}

// app:unlisten and event:unlisten share the listener ids: either stops any of the caller's.
Result<Json> DefaultCommands::unlisten(std::string_view caller, const Arguments& args) {
  auto id = listener_id_argument(args);
  if (!id) {
    return id.error();
  }
  // A refusal from the bus is returned as it stands; success answers null.
  if (auto removed = events_.unlisten(caller, *id); !removed) {
    return removed.error();
  }
  return Json(nullptr);
}

// ---------------------------------------------------------------- events

Result<Json> DefaultCommands::event_listen(std::string_view caller, const Arguments& args) {
  // Same registration as app_listen, but for page event names, which page_event_argument keeps out
  // of the application prefix.
  if (auto only = args.allow_only({"event"}); !only) {
    return only.error();
  }
  auto event = page_event_argument(args);
  if (!event) {
    return event.error();
  }
  return as_json(events_.listen(caller, *event));
}

Result<Json> DefaultCommands::event_emit(std::string_view /*caller*/, const Arguments& args) {
  if (auto only = args.allow_only({"event", "payload"}); !only) {
    return only.error();
  }
  auto event = page_event_argument(args);
  if (!event) {
    return event.error();
  }
  // An absent payload is sent as JSON null. The command answers null even if some posts fail,
  // since deliver ignores their status.
  deliver(events_.emit(*event, args.optional_value("payload")));
  return Json(nullptr);
}

Result<Json> DefaultCommands::event_emit_to(std::string_view /*caller*/, const Arguments& args) {
  if (auto only = args.allow_only({"label", "event", "payload"}); !only) {
    return only.error();
  }
  // The label is read before the event, so a call wrong in both reports the label first; labels
  // longer than MAX_LABEL_BYTES are refused.
  auto label = args.required_text("label", MAX_LABEL_BYTES);
  if (!label) {
    return label.error();
  }
  auto event = page_event_argument(args);
  if (!event) {
    return event.error();
  }
  deliver(events_.emit_to(*label, *event, args.optional_value("payload")));
  return Json(nullptr);
}

// ---------------------------------------------------------------- paths

Result<Json> DefaultCommands::path_basename(std::string_view /*caller*/, const Arguments& args) {
  // The single-path helpers all read one 'path' member and apply the native path style; an
  // argument error is returned in place of a result.
  auto path = path_argument(args);
  return path ? Result<Json>(commands::path_basename(NATIVE_PATH_STYLE, *path)) : path.error();
}

Result<Json> DefaultCommands::path_dirname(std::string_view /*caller*/, const Arguments& args) {
  auto path = path_argument(args);
  return path ? Result<Json>(commands::path_dirname(NATIVE_PATH_STYLE, *path)) : path.error();
}

Result<Json> DefaultCommands::path_extname(std::string_view /*caller*/, const Arguments& args) {
  auto path = path_argument(args);
  return path ? Result<Json>(commands::path_extname(NATIVE_PATH_STYLE, *path)) : path.error();
}

Result<Json> DefaultCommands::path_is_absolute(std::string_view /*caller*/, const Arguments& args) {
  auto path = path_argument(args);
  return path ? Result<Json>(commands::path_is_absolute(NATIVE_PATH_STYLE, *path)) : path.error();
}

Result<Json> DefaultCommands::path_normalize(std::string_view /*caller*/, const Arguments& args) {
  auto path = path_argument(args);
  return path ? Result<Json>(commands::path_normalize(NATIVE_PATH_STYLE, *path)) : path.error();
}

Result<Json> DefaultCommands::path_join(std::string_view /*caller*/, const Arguments& args) {
  auto paths = paths_argument(args);
  // Up to MAX_LIST_ITEMS parts, joined in the order given.
  return paths ? Result<Json>(commands::path_join(NATIVE_PATH_STYLE, *paths)) : paths.error();
}

Result<Json> DefaultCommands::path_resolve(std::string_view /*caller*/, const Arguments& args) {
  auto paths = paths_argument(args);
  if (!paths) {
    return paths.error();
  }
  // The working directory is read only after the paths decode, so a bad argument never reaches the
  // host; a failure to read it is returned as is.
  auto cwd = host_.current_directory();
  if (!cwd) {
    return cwd.error();
  }
  return Json(commands::path_resolve(NATIVE_PATH_STYLE, *paths, *cwd));
}

Result<Json> DefaultCommands::path_resolve_directory(std::string_view /*caller*/,
                                                     const Arguments& args) {
  if (auto only = args.allow_only({"directory"}); !only) {
    return only.error();
  }
  auto name = args.required_text("directory");
  if (!name) {
    return name.error();
  }
  const auto folder = user_folder_named(*name);
  if (!folder) {
    // The not_found from user_folder_named is replaced by an invalid_argument error that lists the
    // accepted names.
    return argument_error("directory",
                          "expected one of home, desktop, documents, downloads, pictures, "
                          "music, videos, config, data, cache, temp");
  }
  // The host's lookup may still fail for a known name; that error passes through as_json
  // unchanged.
  return as_json(host_.user_folder(*folder));
}

// ---------------------------------------------------------------- resources

Result<Json> DefaultCommands::resources_close(std::string_view caller, const Arguments& args) {
  if (auto only = args.allow_only({"handle"}); !only) {
    return only.error();
  }
  // Handles use the same range as listener ids, 1 to 2^53-1.
  auto handle = args.required_integer("handle", 1, MAX_SAFE_INTEGER);
  if (!handle) {
    return handle.error();
  }
  // The caller's label goes to the table with the handle. Any refusal the table gives is returned
  // unchanged, and success answers null.
  if (auto closed = resources_.close(caller, static_cast<ResourceHandle>(*handle)); !closed) {
    return closed.error();
  }
  return Json(nullptr);
}

}  // namespace veskaro::shell::commands
