// Draws the permission question with a GtkInfoBar laid over the top of the page. Keyboard users
// reach it with F6 (as a browser moves between its bars and the page) and refuse with Escape;
// assistive technology reads it as an info bar with a name, a description and two named buttons.
// Its buttons take input only once a question has been on screen for a moment, so that a click or
// key press aimed at the page (a double-click whose first half made the page ask) never answers it.
#include "gtk_permission_prompt.hpp"

#include <gdk/gdkkeysyms.h>

#include <deque>
#include <utility>
#include <vector>

#include "../../src/permission_prompt_text.hpp"
#include "gtk_style.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* PROMPT_KEY = "veskaro-permission-prompt";
constexpr const char* CLOSE_ACCESSIBLE_NAME = "Закрыть";
constexpr int LABEL_MAX_CHARS = 90;
// How long a question is on screen before its buttons take input: longer than a double-click,
// short enough that a user who reads it never waits for them.
constexpr guint ARMING_DELAY_MS = 750;
// Dark like the window, set apart from the page by its colour.
constexpr const char* TEXT_NAME = "veskaro-prompt-text";
constexpr const char* BAR_CSS =
    "infobar, infobar > revealer > box { background-color: #243355; background-image: none;"
    "  border: none; }"
    "#veskaro-prompt-text { color: #e8e8f0; }";

class PromptBar {
 public:
  PromptBar(WebKitWebView* view, GtkOverlay* overlay) : view_(view) {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_QUESTION);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
    label_ = gtk_label_new("");
    gtk_widget_set_name(label_, TEXT_NAME);
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label_), LABEL_MAX_CHARS);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0F);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
    allow_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), detail::PROMPT_ALLOW_LABEL.data(),
                                     GTK_RESPONSE_ACCEPT);
    gtk_info_bar_add_button(GTK_INFO_BAR(bar_), detail::PROMPT_DENY_LABEL.data(),
                            GTK_RESPONSE_REJECT);
    name_close_button(bar_);
    collect_buttons(bar_, buttons_);
    style();
    auto* accessible = gtk_widget_get_accessible(bar_);
    atk_object_set_name(accessible, detail::PROMPT_ACCESSIBLE_NAME.data());
    gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    gtk_widget_set_no_show_all(bar_, TRUE);
    gtk_widget_show_all(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_)));
    gtk_overlay_add_overlay(overlay, bar_);
    g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    if (auto* window = gtk_widget_get_toplevel(GTK_WIDGET(view_)); GTK_IS_WINDOW(window)) {
      window_ = window;
      g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    }
  }

  // The view is going, and its signal handlers with it; the questions' callbacks go unanswered.
  ~PromptBar() {
    stop_arming();
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
  }

  PromptBar(const PromptBar&) = delete;
  PromptBar& operator=(const PromptBar&) = delete;
  PromptBar(PromptBar&&) = delete;
  PromptBar& operator=(PromptBar&&) = delete;

  void ask(std::string text, std::function<void(PromptOutcome)> on_outcome) {
    queue_.push_back({std::move(text), std::move(on_outcome)});
    if (queue_.size() == 1) {
      show_front();
    }
  }

 private:
  struct Question {
    std::string text;
    std::function<void(PromptOutcome)> on_outcome;
  };

  void style() { apply_style_sheet(bar_, BAR_CSS); }

  // GTK's close button shows only an icon; a screen reader needs a word for it.
  static void name_close_button(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) == nullptr) {
      atk_object_set_name(gtk_widget_get_accessible(widget), CLOSE_ACCESSIBLE_NAME);
    }
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(
          GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer) { name_close_button(child); },
          nullptr);
    }
  }

  // Every button on the bar, the close button included: they are disarmed and armed together.
  static void collect_buttons(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    if (GTK_IS_BUTTON(widget)) {
      out.push_back(widget);
    }
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(
          GTK_CONTAINER(widget),
          +[](GtkWidget* child, gpointer list) {
            collect_buttons(child, *static_cast<std::vector<GtkWidget*>*>(list));
          },
          &out);
    }
  }

  // An insensitive button takes no press, no release and no focus, so a press that began on the
  // page before the bar appeared cannot end as a click on it either.
  void set_buttons_sensitive(bool sensitive) {
    armed_ = sensitive;
    for (auto* button : buttons_) {
      gtk_widget_set_sensitive(button, sensitive ? TRUE : FALSE);
    }
  }

  void disarm_for_a_moment() {
    stop_arming();
    set_buttons_sensitive(false);
    arming_ = g_timeout_add(
        ARMING_DELAY_MS,
        +[](gpointer self) -> gboolean {
          auto* bar = static_cast<PromptBar*>(self);
          bar->arming_ = 0;
          bar->set_buttons_sensitive(true);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void stop_arming() {
    if (arming_ != 0) {
      g_source_remove(arming_);
      arming_ = 0;
    }
  }

  void show_front() {
    if (queue_.empty()) {
      stop_arming();
      // Focus that sat on the bar goes back to the page, not to nowhere.
      const bool had_focus = focus_is_on_bar();
      gtk_widget_hide(bar_);
      if (had_focus) {
        gtk_widget_grab_focus(GTK_WIDGET(view_));
      }
      return;
    }
    const auto& text = queue_.front().text;
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    atk_object_set_description(gtk_widget_get_accessible(bar_), text.c_str());
    // A new question, or new text in the same place: the user has not read it yet.
    disarm_for_a_moment();
    gtk_widget_show(bar_);
  }

  void settle(PromptOutcome outcome) {
    if (queue_.empty()) {
      return;
    }
    auto question = std::move(queue_.front());
    queue_.pop_front();
    show_front();
    question.on_outcome(outcome);
  }

  void withdraw_all() {
    auto questions = std::exchange(queue_, {});
    show_front();
    for (auto& question : questions) {
      question.on_outcome(PromptOutcome::withdrawn);
    }
  }

  [[nodiscard]] bool focus_is_on_bar() const {
    if (window_ == nullptr) {
      return false;
    }
    auto* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    return focus != nullptr && gtk_widget_is_ancestor(focus, bar_) != FALSE;
  }

  static PromptOutcome outcome_of(gint response) {
    switch (response) {
      case GTK_RESPONSE_ACCEPT:
        return PromptOutcome::allowed;
      case GTK_RESPONSE_REJECT:
        return PromptOutcome::refused;
      default:
        return PromptOutcome::dismissed;
    }
  }

  static void on_response(GtkInfoBar* /*bar*/, gint response, gpointer data) {
    auto* self = static_cast<PromptBar*>(data);
    if (self->armed_) {
      self->settle(outcome_of(response));
    }
  }

  // A load that starts, or the next document committed (a question asked while it loaded belongs
  // to the page that went): the old page's questions mean nothing any more.
  static void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
      static_cast<PromptBar*>(self)->withdraw_all();
    }
  }

  static gboolean on_key_press(GtkWidget* /*window*/, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<PromptBar*>(data);
    if (self->queue_.empty()) {
      return FALSE;
    }
    if (event->keyval == GDK_KEY_F6) {
      if (self->focus_is_on_bar()) {
        gtk_widget_grab_focus(GTK_WIDGET(self->view_));
      } else {
        gtk_widget_grab_focus(self->allow_);
      }
      return TRUE;
    }
    if (event->keyval == GDK_KEY_Escape && self->armed_ && self->focus_is_on_bar()) {
      self->settle(PromptOutcome::dismissed);
      return TRUE;
    }
    return FALSE;
  }

  WebKitWebView* view_;
  GtkWidget* window_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* allow_ = nullptr;
  std::vector<GtkWidget*> buttons_;
  guint arming_ = 0;
  bool armed_ = false;
  std::deque<Question> queue_;
};

PromptBar* bar_of(WebKitWebView* view) {
  if (auto* bar = static_cast<PromptBar*>(g_object_get_data(G_OBJECT(view), PROMPT_KEY))) {
    return bar;
  }
  // The view sits in the overlay that also carries the download strip.
  auto* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (parent == nullptr || !GTK_IS_OVERLAY(parent)) {
    return nullptr;
  }
  auto* bar = new PromptBar(view, GTK_OVERLAY(parent));
  g_object_set_data_full(
      G_OBJECT(view), PROMPT_KEY, bar, +[](gpointer p) { delete static_cast<PromptBar*>(p); });
  return bar;
}

}  // namespace

void ask_permission(WebKitWebView* view, std::string text,
                    std::function<void(PromptOutcome)> on_outcome) {
  auto* bar = view != nullptr ? bar_of(view) : nullptr;
  if (bar == nullptr) {
    on_outcome(PromptOutcome::withdrawn);
    return;
  }
  bar->ask(std::move(text), std::move(on_outcome));
}

}  // namespace veskaro::shell::gtk
