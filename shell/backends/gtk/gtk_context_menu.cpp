// Gives the page's context menu the labels of the user's language where the web view's own
// catalogue has none (context_menu_text.hpp). Each item keeps its action and whether it can be
// used; only its words change.
#include <optional>
#include <string>

#include "../../src/context_menu_text.hpp"
#include "gtk_language.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

using detail::ContextMenuCommand;

// Only the stock actions listed here get a new label; any other action, custom items included,
// yields nothing and its item is left as it is.
std::optional<ContextMenuCommand> command_of(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return ContextMenuCommand::open_link;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return ContextMenuCommand::open_link_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return ContextMenuCommand::download_link;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return ContextMenuCommand::copy_link;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return ContextMenuCommand::open_image_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return ContextMenuCommand::download_image;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return ContextMenuCommand::copy_image;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return ContextMenuCommand::copy_image_address;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return ContextMenuCommand::go_back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return ContextMenuCommand::go_forward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return ContextMenuCommand::stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return ContextMenuCommand::reload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return ContextMenuCommand::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return ContextMenuCommand::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return ContextMenuCommand::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return ContextMenuCommand::paste_as_plain_text;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return ContextMenuCommand::delete_selection;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return ContextMenuCommand::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return ContextMenuCommand::insert_emoji;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return ContextMenuCommand::ignore_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return ContextMenuCommand::learn_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return ContextMenuCommand::no_guesses_found;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextMenuCommand::inspect_element;
    default:
      return std::nullopt;
  }
}

// The same action under the new label, usable exactly when the old item was.
WebKitContextMenuItem* relabelled(WebKitContextMenuItem* item, WebKitContextMenuAction action,
                                  ContextMenuCommand command) {
  // Copied into a std::string so that WebKit receives a terminated C string.
  const std::string label(detail::russian_context_menu_label(command));
  auto* replacement =
      webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str());
  // Whether an item can be used lives in its GAction: the new action copies the old one's enabled
  // state, and when the old item has no action or the new one is not a simple action, the
  // replacement keeps WebKit's default.
  auto* old_action = webkit_context_menu_item_get_gaction(item);
  auto* new_action = webkit_context_menu_item_get_gaction(replacement);
  if (old_action != nullptr && G_IS_SIMPLE_ACTION(new_action)) {
    g_simple_action_set_enabled(G_SIMPLE_ACTION(new_action), g_action_get_enabled(old_action));
  }
  return replacement;
}

void relabel(WebKitContextMenu* menu) {
  // The count is read once: each replacement is inserted before its old item is removed, so the
  // menu keeps its length and position i holds the new item when the loop moves on. For example,
  // replacing item 3 inserts the new one at 3, pushing the old to 4, then removes it.
  const guint count = webkit_context_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    auto* item = webkit_context_menu_get_item_at_position(menu, i);
    // Submenus are relabelled in place; the item that holds a submenu keeps its own label.
    if (auto* submenu = webkit_context_menu_item_get_submenu(item)) {
      relabel(submenu);
      continue;
    }
    // Items with a submenu were handled above, so only leaf items reach the stock-action lookup.
    const auto action = webkit_context_menu_item_get_stock_action(item);
    const auto command = command_of(action);
    if (!command) {
      continue;
    }
    webkit_context_menu_insert(menu, relabelled(item, action, *command), static_cast<gint>(i));
    webkit_context_menu_remove(menu, item);
  }
}

// Returning FALSE lets WebKit go on to show the menu, now with the new labels.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  relabel(menu);
  return FALSE;
}

}  // namespace

void GtkNativeWindow::connect_context_menu() {
  // Only users who prefer Russian get the handler; everyone else sees the web view's own labels.
  // No data is passed, as relabelling needs nothing from the window.
  if (user_prefers_russian()) {
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  }
}

}  // namespace veskaro::shell::gtk
