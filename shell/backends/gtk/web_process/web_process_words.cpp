// Loaded by WebKit into each of the program's web processes. The words WebKit draws inside pages
// (a file field's "no file selected", a form's "Fill out this field", ...) come from its own
// gettext catalogue, and the system's Russian one lacks most of them. The program passes a
// folder holding a fuller catalogue of WebKit's, and only when the user reads Russian; this binds
// WebKit's text domain to it before any page draws.
#include <libintl.h>
#include <webkit2/webkit-web-extension.h>

namespace {

// WebKitGTK's own text domain for this API version.
constexpr const char* WEBKIT_TEXT_DOMAIN = "WebKitGTK-4.1";

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* /*extension*/, const GVariant* user_data) {
  if (user_data == nullptr ||
      !g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_STRING)) {
    return;
  }
  const char* folder = g_variant_get_string(const_cast<GVariant*>(user_data), nullptr);
  if (folder == nullptr || *folder == '\0') {
    return;
  }
  // Failing leaves WebKit's own catalogue in place: its words stay as they were.
  if (bindtextdomain(WEBKIT_TEXT_DOMAIN, folder) != nullptr) {
    bind_textdomain_codeset(WEBKIT_TEXT_DOMAIN, "UTF-8");
  }
}
