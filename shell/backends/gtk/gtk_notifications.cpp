// Sends notices to the desktop's notification server and runs what a click on one asks for. The
// download texts come from download_progress.hpp; this file only speaks D-Bus.
#include "gtk_notifications.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "../../src/download_progress.hpp"
#include "gtk_handle.hpp"
#include "gtk_present.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
constexpr const char* DEFAULT_ACTION = "default";
constexpr const char* SHOW_IN_FOLDER = "Показать в папке";
// Let the server decide how long a notice stays.
constexpr gint32 SERVER_DEFAULT_TIMEOUT = -1;
constexpr guchar NORMAL_URGENCY = 1;
constexpr int CALL_TIMEOUT_MS = 5000;

constexpr const char* FILE_MANAGER = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";

void show_folder_with_default_program(const std::string& path) {
  const GcharPtr folder(g_path_get_dirname(path.c_str()));
  const GcharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (uri) {
    // Nothing to report if no program shows folders: the click simply does nothing.
    (void)g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
  }
}

// Asks the file manager to select the file, and falls back to opening its folder.
void reveal(GDBusConnection* bus, const std::string& path) {
  const GcharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    return;
  }
  const char* uris[] = {uri.get(), nullptr};
  g_dbus_connection_call(
      bus, FILE_MANAGER, FILE_MANAGER_PATH, FILE_MANAGER, "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::string> file(static_cast<std::string*>(data));
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        if (!reply) {
          show_folder_with_default_program(*file);
        }
      },
      new std::string(path));
}

// One per process: the session bus, the notices waiting for it, and what each shown notice does
// when clicked. Lives until the process ends, as the bus connection does.
class Notifier {
 public:
  static Notifier& instance() {
    static auto* notifier = new Notifier();
    return *notifier;
  }

  [[nodiscard]] GDBusConnection* bus() const noexcept { return bus_.get(); }

  NoticeToken send(DesktopNotice notice) {
    const NoticeToken token = ++last_token_;
    if (bus_) {
      notify(token, std::move(notice));
      return token;
    }
    waiting_.emplace_back(token, std::move(notice));
    if (!connecting_) {
      connecting_ = true;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Notifier::on_bus, this);
    }
    return token;
  }

  void withdraw(NoticeToken token) {
    std::erase_if(waiting_, [token](const auto& entry) { return entry.first == token; });
    const auto found = shown_.find(token);
    if (found == shown_.end()) {
      return;
    }
    const auto id = found->second.server_id;
    shown_.erase(found);
    if (id) {
      close_on_server(*id);
    }
    // Without an id yet, on_notified finds no entry and closes the notice once the id comes.
  }

 private:
  struct Shown {
    std::optional<guint32> server_id;
    std::function<void()> on_click;
    std::function<void()> on_closed;
  };

  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
    auto& notifier = *static_cast<Notifier*>(self);
    notifier.connecting_ = false;
    notifier.bus_.reset(g_bus_get_finish(result, nullptr));
    auto waiting = std::exchange(notifier.waiting_, {});
    if (!notifier.bus_) {
      return;  // No session bus: the notices have nowhere to go.
    }
    g_dbus_connection_signal_subscribe(notifier.bus_.get(), SERVICE, INTERFACE, nullptr, PATH,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Notifier::on_signal,
                                       self, nullptr);
    for (auto& [token, notice] : waiting) {
      notifier.notify(token, std::move(notice));
    }
  }

  void notify(NoticeToken token, DesktopNotice notice) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (notice.on_click) {
      g_variant_builder_add(&actions, "s", DEFAULT_ACTION);
      g_variant_builder_add(&actions, "s", notice.click_label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(g_get_prgname()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(NORMAL_URGENCY));
    // Servers may read the body as markup; ours is text.
    const GcharPtr body(g_markup_escape_text(notice.body.c_str(), -1));
    const char* app_name = g_get_application_name();
    const char* icon = g_get_prgname();
    shown_[token] = Shown{.server_id = std::nullopt,
                          .on_click = std::move(notice.on_click),
                          .on_closed = std::move(notice.on_closed)};
    g_dbus_connection_call(bus_.get(), SERVICE, PATH, INTERFACE, "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name != nullptr ? app_name : "", 0U,
                                         icon != nullptr ? icon : "", notice.summary.c_str(),
                                         body.get(), &actions, &hints, SERVER_DEFAULT_TIMEOUT),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
                           &Notifier::on_notified, new NoticeToken(token));
  }

  void close_on_server(guint32 id) {
    g_dbus_connection_call(bus_.get(), SERVICE, PATH, INTERFACE, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           CALL_TIMEOUT_MS, nullptr, nullptr, nullptr);
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<NoticeToken> token(static_cast<NoticeToken*>(data));
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    auto& notifier = instance();
    const auto found = notifier.shown_.find(*token);
    if (!reply) {
      // No server: the notice was never shown, and nothing will come of it.
      if (found != notifier.shown_.end()) {
        notifier.shown_.erase(found);
      }
      return;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    if (found == notifier.shown_.end()) {
      notifier.close_on_server(id);  // withdrawn while the server was still answering
      return;
    }
    found->second.server_id = id;
  }

  std::optional<NoticeToken> token_of(guint32 id) const {
    for (const auto& [token, shown] : shown_) {
      if (shown.server_id == id) {
        return token;
      }
    }
    return std::nullopt;
  }

  static void on_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
                        gpointer self) {
    auto& notifier = *static_cast<Notifier*>(self);
    if (g_strcmp0(signal, "ActivationToken") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != FALSE) {
      guint32 id = 0;
      const gchar* activation = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &activation);
      // The server lets the click's window come forward with this token.
      if (notifier.token_of(id)) {
        set_pending_activation_token(activation);
      }
    } else if (g_strcmp0(signal, "ActionInvoked") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != FALSE) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      const auto token = notifier.token_of(id);
      if (token && g_strcmp0(action, DEFAULT_ACTION) == 0) {
        // A copy: the click may withdraw the notice, and its entry with it.
        const auto on_click = notifier.shown_[*token].on_click;
        if (on_click) {
          on_click();
        }
      }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")) != FALSE) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (const auto token = notifier.token_of(id)) {
        auto on_closed = std::move(notifier.shown_[*token].on_closed);
        notifier.shown_.erase(*token);
        if (on_closed) {
          on_closed();
        }
      }
    }
  }

  GObjectPtr<GDBusConnection> bus_;
  bool connecting_ = false;
  NoticeToken last_token_ = 0;
  std::vector<std::pair<NoticeToken, DesktopNotice>> waiting_;
  std::map<NoticeToken, Shown> shown_;
};

}  // namespace

NoticeToken show_desktop_notice(DesktopNotice notice) {
  return Notifier::instance().send(std::move(notice));
}

void withdraw_desktop_notice(NoticeToken token) {
  Notifier::instance().withdraw(token);
}

void notify_download_finished(const std::string& path) {
  const auto text = detail::finished_download_notice(path);
  show_desktop_notice({.summary = text.summary,
                       .body = text.body,
                       .on_click = [path] { reveal(Notifier::instance().bus(), path); },
                       .click_label = SHOW_IN_FOLDER,
                       .on_closed = nullptr});
}

void notify_download_failed(const std::string& name, const std::string& reason) {
  const auto text = detail::failed_download_notice(name, reason);
  show_desktop_notice({.summary = text.summary,
                       .body = text.body,
                       .on_click = nullptr,
                       .click_label = {},
                       .on_closed = nullptr});
}

}  // namespace veskaro::shell::gtk
