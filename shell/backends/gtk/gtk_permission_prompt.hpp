// The bar across the top of a window that asks the user whether a site may use something. It is
// part of the window, not a dialog: it never takes the focus from another program nor blocks the
// page, and shows one question at a time with the others queued behind it.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

namespace veskaro::shell::gtk {

enum class PromptOutcome : std::uint8_t {
  allowed,
  refused,    // "Запретить"
  dismissed,  // the close button or Escape: no answer for now, asked again next time
  withdrawn,  // the page went away before the user answered
};

// Queues the question on the view's window; on_outcome runs once, on the event-loop thread. A view
// whose window cannot show the bar has it withdrawn at once. A question belongs to the document
// that asked: starting a load or committing the next document withdraws the view's questions.
void ask_permission(WebKitWebView* view, std::string text,
                    std::function<void(PromptOutcome)> on_outcome);

}  // namespace veskaro::shell::gtk
