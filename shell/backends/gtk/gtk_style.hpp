// Style sheets for the program's own bars.
#pragma once

#include <gtk/gtk.h>

namespace veskaro::shell::gtk {

// Gives `widget` and every widget inside it the style sheet `css`: each inner box and label has
// a style context of its own, which a sheet on the outer widget alone would not reach.
void apply_style_sheet(GtkWidget* widget, const char* css);

}  // namespace veskaro::shell::gtk
