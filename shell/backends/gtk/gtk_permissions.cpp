// Translates WebKit's permission requests and permission queries into facts for the core, and
// carries its answer out: granting, refusing, or asking the user in the window.
#include "gtk_permissions.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "../../src/permission_memory.hpp"
#include "../../src/permission_prompt_text.hpp"
#include "gtk_handle.hpp"
#include "gtk_permission_prompt.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

// Key under which the web context carries its PermissionMemory: attach_permission_memory stores it
// there, and memory_of reads it back for any view of that context.
constexpr const char* MEMORY_KEY = "veskaro-permission-memory";

// Gives null when the view has no context or its context was never given a memory; callers then go
// without remembered answers and keep nothing.
detail::PermissionMemory* memory_of(WebKitWebView* view) {
  auto* context = webkit_web_view_get_context(view);
  return context != nullptr ? static_cast<detail::PermissionMemory*>(
                                  g_object_get_data(G_OBJECT(context), MEMORY_KEY))
                            : nullptr;
}

// Maps each single-purpose WebKit request type to one kind for the core. User-media requests are
// handled earlier in translate, and an unrecognised type gives nullopt, which translate turns into
// a bare "other" with no kind.
std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return PermissionKind::notifications;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return PermissionKind::geolocation;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return PermissionKind::clipboard_read;
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return PermissionKind::pointer_lock;
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return PermissionKind::media_keys;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return PermissionKind::device_info;
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return PermissionKind::storage_access;
  }
  return std::nullopt;
}

// Camera and microphone have flags of their own; any other kind sets other and records which kind
// it is, so the core sees exactly one thing asked for.
void set_kind(PermissionRequest& translated, PermissionKind kind) {
  if (kind == PermissionKind::camera) {
    translated.camera = true;
  } else if (kind == PermissionKind::microphone) {
    translated.microphone = true;
  } else {
    translated.other = true;
    translated.other_kind = kind;
  }
}

PermissionRequest translate(WebKitWebView* view, WebKitPermissionRequest* request) {
  PermissionRequest translated;
  // One user-media request can ask for several devices at once: a call asking for audio and video
  // sets both microphone and camera, and screen capture sets other without any other_kind.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    translated.microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    translated.camera = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    translated.other = webkit_user_media_permission_is_for_display_device(media) != FALSE;
  } else if (const auto kind = kind_of(request)) {
    set_kind(translated, *kind);
  } else {
    translated.other = true;
  }
  // WebKit gives the request no origin; the page that asks is the one the view shows.
  const char* uri = webkit_web_view_get_uri(view);
  // A view that has no URI yet gives an empty address, and the remembered answers are then looked
  // up under the empty string.
  translated.uri = uri != nullptr ? uri : "";
  // The remembered answers travel with the request, so the core can settle it without asking the
  // user again.
  if (const auto* memory = memory_of(view)) {
    translated.remembered = memory->answers_for(translated.uri);
  }
  return translated;
}

// The site that asks for its own storage from inside the page; empty for every other request.
std::string embedded_domain_of(WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return {};
  }
  const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(
      WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
  // A null domain ends up empty, the same as for a request that is not about storage.
  return domain != nullptr ? domain : "";
}

// Holds the request until the user answers, and keeps what the user said. The memory belongs to
// the web context, which outlives every view and question.
void ask_user(WebKitWebView* view, WebKitPermissionRequest* request,
              const PermissionRequest& translated) {
  // When requested_kinds gives no value, both the prompt text and anything remembered later use an
  // empty list of kinds.
  const auto kinds = requested_kinds(translated).value_or(std::vector<PermissionKind>{});
  // The extra reference keeps the WebKit request alive after the signal handler has returned,
  // until the prompt's callback settles it; the shared pointer lets copies of the callback share
  // that one reference.
  const auto held = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(
      WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  ask_permission(
      view, detail::permission_prompt_text(translated.uri, kinds, embedded_domain_of(request)),
      [held, kinds, uri = translated.uri, memory = memory_of(view)](PromptOutcome outcome) {
        // Every outcome except allowed denies the request, so a dismissed or withdrawn question
        // still ends the page's request, only without anything being kept.
        if (outcome == PromptOutcome::allowed) {
          webkit_permission_request_allow(held->get());
        } else {
          webkit_permission_request_deny(held->get());
        }
        // Only "Разрешить" and "Запретить" are answers to keep; a closed or withdrawn question
        // is asked again.
        const bool answered =
            outcome == PromptOutcome::allowed || outcome == PromptOutcome::refused;
        if (answered && memory != nullptr) {
          // A file that cannot be written only means the user is asked again.
          (void)memory->remember(uri, kinds, outcome == PromptOutcome::allowed);
        }
      });
}

// Runs when WebKit asks for the stored notification decisions. It builds one list of origins the
// user allowed and one the user refused, both taken from the memory.
void initialise_notification_permissions(WebKitWebContext* context, gpointer data) {
  const auto& memory = *static_cast<detail::PermissionMemory*>(data);
  const auto origins = [&](bool allowed) {
    GList* list = nullptr;
    for (const auto& origin : memory.origins_answered(PermissionKind::notifications, allowed)) {
      // Each list entry holds a new origin reference; the lists and those references remain this
      // function's and are released right after the call below.
      list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
    }
    return list;
  };
  GList* allowed = origins(true);
  GList* refused = origins(false);
  webkit_web_context_initialize_notification_permissions(context, allowed, refused);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(refused, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

// The answers file sits in the profile folder under PERMISSION_ANSWERS_FILE_NAME, and the memory
// is deleted together with the context that owns it.
void attach_permission_memory(WebKitWebContext* context, const std::string& profile_folder) {
  auto* memory = new detail::PermissionMemory(profile_folder + "/" +
                                              std::string(detail::PERMISSION_ANSWERS_FILE_NAME));
  g_object_set_data_full(
      G_OBJECT(context), MEMORY_KEY, memory,
      +[](gpointer p) { delete static_cast<detail::PermissionMemory*>(p); });
  // The handler gets the raw memory pointer, which stays valid for as long as the context, its
  // owner, exists.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(initialise_notification_permissions), memory);
}

// Both handlers receive this window as their data and route what they receive through
// permission_answer.
void GtkNativeWindow::connect_permissions() {
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "query-permission-state", G_CALLBACK(on_permission_query), this);
}

// Every request and query is marked as one the user could be asked about; with no observer hook
// set, WebKit's default handling decides.
PermissionAnswer GtkNativeWindow::permission_answer(PermissionRequest request) {
  request.can_ask = true;
  return observer_.on_permission_request ? observer_.on_permission_request(label_, request)
                                         : PermissionAnswer::leave_to_webview;
}

// Returning TRUE claims the request: allow and deny settle it at once, while ask leaves it pending
// until the prompt's callback allows or denies it.
gboolean GtkNativeWindow::on_permission_request(WebKitWebView* view,
                                                WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto translated = translate(view, request);
  switch (self->permission_answer(translated)) {
    case PermissionAnswer::allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case PermissionAnswer::deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case PermissionAnswer::ask:
      ask_user(view, request, translated);
      return TRUE;
    case PermissionAnswer::leave_to_webview:
      break;
  }
  // Left to WebKit's default handling.
  return FALSE;
}

// A page's navigator.permissions.query: the core says what a request would get.
gboolean GtkNativeWindow::on_permission_query(WebKitWebView* view,
                                              WebKitPermissionStateQuery* query, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto kind =
      detail::permission_kind_named(webkit_permission_state_query_get_name(query) != nullptr
                                        ? webkit_permission_state_query_get_name(query)
                                        : "");
  auto* origin = webkit_permission_state_query_get_security_origin(query);
  // A name the core does not know, or a query without an origin, is left to WebKit.
  if (!kind || origin == nullptr) {
    return FALSE;
  }
  const GcharPtr origin_text(webkit_security_origin_to_string(origin));
  if (!origin_text) {
    return FALSE;
  }
  PermissionRequest translated;
  set_kind(translated, *kind);
  translated.uri = std::string(origin_text.get()) + "/";
  if (const auto* memory = memory_of(view)) {
    translated.remembered = memory->answers_for(translated.uri);
  }
  // Unlike a request, a query never shows the prompt: an answer of ask reports the prompt state,
  // telling the page that a real request would ask the user.
  switch (self->permission_answer(translated)) {
    case PermissionAnswer::allow:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
      return TRUE;
    case PermissionAnswer::deny:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
      return TRUE;
    case PermissionAnswer::ask:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
      return TRUE;
    case PermissionAnswer::leave_to_webview:
      break;
  }
  // Reached only for leave_to_webview, where WebKit answers the query itself.
  return FALSE;
}

}  // namespace veskaro::shell::gtk
