// Sends download notices to the desktop's notification server and reveals the file when the user
// clicks one. The texts come from download_progress.hpp; this file only speaks D-Bus.
#include "gtk_notifications.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "../../src/download_progress.hpp"
#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
constexpr const char* kDefaultAction = "default";
constexpr const char* kShowInFolder = "Показать в папке";
// Let the server decide how long a notice stays.
constexpr gint32 kServerDefaultTimeout = -1;
constexpr guchar kNormalUrgency = 1;
constexpr int kCallTimeoutMs = 5000;

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

struct Notice {
  detail::DownloadNotice text;
  // The file a click reveals; none for a failure.
  std::optional<std::string> reveal;
};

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
      bus, kFileManager, kFileManagerPath, kFileManager, "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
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

// One per process: the session bus, the notices waiting for it, and which notice reveals which
// file. Lives until the process ends, as the bus connection does.
class Notifier {
 public:
  static Notifier& instance() {
    static auto* notifier = new Notifier();
    return *notifier;
  }

  void send(Notice notice) {
    if (bus_) {
      notify(std::move(notice));
      return;
    }
    waiting_.push_back(std::move(notice));
    if (!connecting_) {
      connecting_ = true;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Notifier::on_bus, this);
    }
  }

 private:
  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
    auto& notifier = *static_cast<Notifier*>(self);
    notifier.connecting_ = false;
    notifier.bus_.reset(g_bus_get_finish(result, nullptr));
    auto waiting = std::move(notifier.waiting_);
    notifier.waiting_.clear();
    if (!notifier.bus_) {
      return;  // No session bus: the notices have nowhere to go.
    }
    g_dbus_connection_signal_subscribe(notifier.bus_.get(), kService, kInterface, nullptr, kPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Notifier::on_signal,
                                       self, nullptr);
    for (auto& notice : waiting) {
      notifier.notify(std::move(notice));
    }
  }

  void notify(Notice notice) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (notice.reveal) {
      g_variant_builder_add(&actions, "s", kDefaultAction);
      g_variant_builder_add(&actions, "s", kShowInFolder);
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(g_get_prgname()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kNormalUrgency));
    // Servers may read the body as markup; a file's name is text.
    const GcharPtr body(g_markup_escape_text(notice.text.body.c_str(), -1));
    const char* app_name = g_get_application_name();
    const char* icon = g_get_prgname();
    g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name != nullptr ? app_name : "", 0U,
                                         icon != nullptr ? icon : "", notice.text.summary.c_str(),
                                         body.get(), &actions, &hints, kServerDefaultTimeout),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           &Notifier::on_notified,
                           new std::optional<std::string>(std::move(notice.reveal)));
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::optional<std::string>> reveal(
        static_cast<std::optional<std::string>*>(data));
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (!reply || !*reveal) {
      return;  // No server, or nothing to reveal: the download itself is unaffected.
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    instance().reveals_[id] = std::move(**reveal);
  }

  static void on_signal(GDBusConnection* bus, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
                        gpointer self) {
    auto& reveals = static_cast<Notifier*>(self)->reveals_;
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != FALSE) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      const auto found = reveals.find(id);
      if (found != reveals.end() && g_strcmp0(action, kDefaultAction) == 0) {
        reveal(bus, found->second);
      }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")) != FALSE) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      reveals.erase(id);
    }
  }

  GObjectPtr<GDBusConnection> bus_;
  bool connecting_ = false;
  std::vector<Notice> waiting_;
  std::map<guint32, std::string> reveals_;
};

}  // namespace

void notify_download_finished(const std::string& path) {
  Notifier::instance().send({.text = detail::finished_download_notice(path), .reveal = path});
}

void notify_download_failed(const std::string& name, const std::string& reason) {
  Notifier::instance().send(
      {.text = detail::failed_download_notice(name, reason), .reveal = std::nullopt});
}

}  // namespace veskaro::shell::gtk
