/*
 * Builds the shell's own page command handlers over an event bus, per-document mailboxes and a
 * resource table, all owned by one DefaultCommands object. make_commands runs in the constructor
 * after those members exist, and handlers that use them capture this, which is why copying is
 * deleted. A command checks its argument members, asks the bus, table or host, and turns the first
 * failing step's error into its reply. Events leave through deliver: the bus works out which
 * document gets which message text, and each message is posted to that document's mailbox, which
 * wait_for_events drains.
 */
#include "commands/default_commands.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "commands/paths.hpp"

namespace veskaro::shell::commands {

namespace {

using Json = nlohmann::json;

// The only names app:listen accepts. All five begin with the app: prefix that page_event_argument
// refuses, so pages can follow these events but never send them.
constexpr std::array APPLICATION_EVENTS = {WINDOW_CREATED_EVENT, WINDOW_DESTROYED_EVENT,
                                           WINDOW_FOCUSED_EVENT, WINDOW_BLURRED_EVENT,
                                           THEME_CHANGED_EVENT};

// Page-facing names of the user folders, matched by user_folder_named. The error text in
// path:resolve_directory lists the same eleven names, so a new entry belongs in both places.
constexpr auto USER_FOLDER_NAMES = std::to_array<std::pair<std::string_view, UserFolder>>({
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
});

// Answers value only after allow_only with an empty list has succeeded; otherwise its error is the
// reply.
Result<Json> no_arguments(const Arguments& args, Json value) {
  if (auto only = args.allow_only({}); !only) {
    return only.error();
  }
  return value;
}

Result<std::vector<std::string>> paths_argument(const Arguments& args) {
  if (auto only = args.allow_only({"paths"}); !only) {
    return only.error();
  }
  return args.required_text_list("paths");
}

// EventBus hands out ids from 1, so the lower bound turns away 0. The upper bound keeps the
// integer within MAX_SAFE_INTEGER before the cast to the unsigned ListenerId.
Result<ListenerId> listener_id_argument(const Arguments& args) {
  if (auto only = args.allow_only({"id"}); !only) {
    return only.error();
  }
  auto id = args.required_integer("id", 1, MAX_SAFE_INTEGER);
  if (!id) {
    return id.error();
  }
  return static_cast<ListenerId>(*id);
}

// An event name from a page: well formed and not one of the application's own.
Result<std::string> page_event_argument(const Arguments& args) {
  // This helper does not check which members are present; each caller runs allow_only first.
  auto event = args.required_text("event", MAX_EVENT_NAME_BYTES);
  if (!event) {
    return event.error();
  }
  // The name checker's message is passed on as an argument error on "event".
  if (auto valid = check_event_name(*event); !valid) {
    return argument_error("event", valid.error().message);
  }
  // Checked only after the name is well formed; e.g. "app:theme-changed" passes check_event_name
  // but is refused here, while "app-theme" is accepted.
  if (is_application_event(*event)) {
    return argument_error("event", "names beginning with \"" +
                                       std::string(APPLICATION_EVENT_PREFIX) +
                                       "\" are the application's own (see app:listen)");
  }
  return event;
}

// The bus stores this key in its listener entries and document set, so the caller's views are
// copied into owned strings here.
DocumentKey caller_document(const PageCaller& caller) {
  return DocumentKey{.label = std::string(caller.label), .document = std::string(caller.document)};
}

// Turns a Result of any JSON-convertible value into a JSON result; an error passes through
// unchanged.
template <class T>
Result<Json> as_json(Result<T> result) {
  if (!result) {
    return result.error();
  }
  return Json(std::move(result).value());
}

// A command that only acts answers null.
Result<Json> null_or_error(const Status& status) {
  if (!status) {
    return status.error();
  }
  return Json(nullptr);
}

// A path operation on the command's one "path" member, by the platform's rules.
template <class Operation>
PageCommandHandler on_path(Operation operation) {
  // The caller is ignored, so the answer depends on the path text alone. An error from sole_text
  // on "path" becomes the reply.
  return [operation](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
    auto path = sole_text(args, "path");
    if (!path) {
      return path.error();
    }
    return Json(operation(NATIVE_PATH_STYLE, *path));
  };
}

}  // namespace

// Exact match over the eleven pairs, with no case folding; e.g. "downloads" finds its folder,
// while "Downloads" is not_found.
Result<UserFolder> user_folder_named(std::string_view name) {
  const auto it =
      std::ranges::find(USER_FOLDER_NAMES, name, &std::pair<std::string_view, UserFolder>::first);
  if (it == USER_FOLDER_NAMES.end()) {
    return Error{ErrorKind::not_found, "no standard folder of that name"};
  }
  return it->second;
}

// commands_ is declared last, so it is built after host_, events_, mailboxes_ and resources_, and
// the handlers it captures point at members that already exist.
DefaultCommands::DefaultCommands(CommandHost& host) : host_(host), commands_(make_commands()) {}

void DefaultCommands::emit_application_event(std::string_view event, const Json& payload) {
  // The bus only works out the deliveries; deliver posts them, so an event that no document
  // follows touches no mailbox.
  deliver(events_.emit(event, payload));
}

void DefaultCommands::wait_for_events(const DocumentKey& document, EventBatchResponder respond) {
  // A document that never listened, or one already forgotten, has no events coming, so its
  // responder is called at once instead of waiting. A document whose listeners have all gone is
  // still known and waits.
  if (!events_.knows(document)) {
    respond(std::string(NO_MORE_EVENTS));
    return;
  }
  mailboxes_.wait(document, std::move(respond));
}

void DefaultCommands::forget_page(std::string_view label) {
  // Unlike forget_document, this also clears the window's resources.
  events_.forget_window(label);
  mailboxes_.forget_window(label);
  resources_.forget_window(label);
}

void DefaultCommands::forget_document(const DocumentKey& document) {
  events_.forget_document(document);
  mailboxes_.forget_document(document);
}

void DefaultCommands::deliver(const std::vector<EventDelivery>& deliveries) {
  // Posted in the bus's order, which follows DocumentKey ordering: label first, then document.
  for (const auto& delivery : deliveries) {
    mailboxes_.post(delivery.to, delivery.message);
  }
}

std::vector<PageCommand> DefaultCommands::make_commands() {
  // app:unlisten and event:unlisten share the listener ids: either stops any of the caller's.
  const auto unlisten = [this](const PageCaller& caller, const Arguments& args) -> Result<Json> {
    auto id = listener_id_argument(args);
    if (!id) {
      return id.error();
    }
    // The bus answers not_found for an id that belongs to another document, so one page cannot
    // stop another's listener.
    return null_or_error(events_.unlisten(caller_document(caller), *id));
  };
  return {
      // ------------------------------------------------------------ application
      {"app:name",
       [this](const PageCaller& /*caller*/, const Arguments& args) {
         // The configuration is read on each call rather than captured when the table is built.
         return no_arguments(args, host_.configuration().package.name);
       }},
      {"app:version",
       [this](const PageCaller& /*caller*/, const Arguments& args) {
         return no_arguments(args, host_.configuration().package.version);
       }},
      {"app:identifier",
       [this](const PageCaller& /*caller*/, const Arguments& args) {
         return no_arguments(args, host_.configuration().identifier);
       }},
      // How this copy was packaged; a copy run from a build has no package.
      {"app:bundle_type",
       [this](const PageCaller& /*caller*/, const Arguments& args) {
         const auto& bundle_type = host_.configuration().package.bundle_type;
         // A copy with no bundle type answers JSON null, not an error.
         return no_arguments(args, bundle_type ? Json(*bundle_type) : Json(nullptr));
       }},
      {"app:shell_version",
       [](const PageCaller& /*caller*/, const Arguments& args) {
         return no_arguments(args, SHELL_VERSION);
       }},
      {"app:supports_multiple_windows",
       [](const PageCaller& /*caller*/, const Arguments& args) {
         return no_arguments(args, true);
       }},
      {"app:listen",
       [this](const PageCaller& caller, const Arguments& args) -> Result<Json> {
         // Application names are checked against APPLICATION_EVENTS rather than by
         // page_event_argument, which would refuse every app: name; e.g. "app:window-created" is
         // accepted, "app:other" is refused.
         if (auto only = args.allow_only({"event"}); !only) {
           return only.error();
         }
         auto event = args.required_text("event", MAX_EVENT_NAME_BYTES);
         if (!event) {
           return event.error();
         }
         if (std::ranges::find(APPLICATION_EVENTS, *event) == APPLICATION_EVENTS.end()) {
           return argument_error("event", "not an application event");
         }
         return as_json(events_.listen(caller_document(caller), *event));
       }},
      {"app:unlisten", unlisten},
      // ------------------------------------------------------------ events
      {"event:emit",
       [this](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
         if (auto only = args.allow_only({"event", "payload"}); !only) {
           return only.error();
         }
         auto event = page_event_argument(args);
         if (!event) {
           return event.error();
         }
         // emit reaches every listening document in every window, so a page's event can arrive in
         // other windows too.
         deliver(events_.emit(*event, args.optional_value("payload")));
         return Json(nullptr);
       }},
      {"event:emit_to",
       [this](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
         if (auto only = args.allow_only({"label", "event", "payload"}); !only) {
           return only.error();
         }
         // The label is only bounded in length. A label that nobody listens under yields no
         // deliveries, and the call still answers null.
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
       }},
      {"event:listen",
       [this](const PageCaller& caller, const Arguments& args) -> Result<Json> {
         if (auto only = args.allow_only({"event"}); !only) {
           return only.error();
         }
         auto event = page_event_argument(args);
         if (!event) {
           return event.error();
         }
         // This is the same bus call as app:listen, so both kinds of listener share ids, the
         // per-window limits and unlisten.
         return as_json(events_.listen(caller_document(caller), *event));
       }},
      {"event:unlisten", unlisten},
      // ------------------------------------------------------------ paths
      {"path:basename", on_path(path_basename)},
      {"path:dirname", on_path(path_dirname)},
      {"path:extname", on_path(path_extname)},
      {"path:is_absolute", on_path(path_is_absolute)},
      {"path:join",
       [](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
         auto paths = paths_argument(args);
         if (!paths) {
           return paths.error();
         }
         return Json(path_join(NATIVE_PATH_STYLE, *paths));
       }},
      {"path:normalize", on_path(path_normalize)},
      {"path:resolve",
       [this](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
         auto paths = paths_argument(args);
         if (!paths) {
           return paths.error();
         }
         // The working folder is read at each call; if it cannot be read, that error is the reply.
         auto cwd = host_.current_directory();
         if (!cwd) {
           return cwd.error();
         }
         return Json(path_resolve(NATIVE_PATH_STYLE, *paths, *cwd));
       }},
      {"path:resolve_directory",
       [this](const PageCaller& /*caller*/, const Arguments& args) -> Result<Json> {
         auto name = sole_text(args, "directory");
         if (!name) {
           return name.error();
         }
         // Any lookup failure is replaced by an argument error that lists the accepted names.
         const auto folder = user_folder_named(*name);
         if (!folder) {
           return argument_error("directory",
                                 "expected one of home, desktop, documents, downloads, pictures, "
                                 "music, videos, config, data, cache, temp");
         }
         return as_json(host_.user_folder(*folder));
       }},
      // ------------------------------------------------------------ resources
      {"resources:close",
       [this](const PageCaller& caller, const Arguments& args) -> Result<Json> {
         if (auto only = args.allow_only({"handle"}); !only) {
           return only.error();
         }
         // Bounded to 1..MAX_SAFE_INTEGER before the cast to ResourceHandle; close gets the
         // caller's window label together with the handle.
         auto handle = args.required_integer("handle", 1, MAX_SAFE_INTEGER);
         if (!handle) {
           return handle.error();
         }
         return null_or_error(resources_.close(caller.label, static_cast<ResourceHandle>(*handle)));
       }},
  };
}

}  // namespace veskaro::shell::commands
