#include "gtk_language.hpp"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "../../src/context_menu_text.hpp"
#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

namespace {

// WebKit's catalogue under the folder handed to the web process, as gettext looks it up.
constexpr const char* WEBKIT_RUSSIAN_CATALOGUE = "ru/LC_MESSAGES/WebKitGTK-4.1.mo";

// The folder of the file this code was loaded from: the backend module, or the program when it
// is linked in (whose name the loader may know only as it was started, so it is read again).
std::string folder_of_this_code() {
  Dl_info info{};
  std::string file;
  if (dladdr(reinterpret_cast<void*>(&folder_of_this_code), &info) != 0 &&
      info.dli_fname != nullptr) {
    file = info.dli_fname;
  }
  if (!g_path_is_absolute(file.c_str())) {
    const GcharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    file = program ? program.get() : "";
  }
  if (file.empty()) {
    return {};
  }
  const GcharPtr folder(g_path_get_dirname(file.c_str()));
  return folder.get();
}

}  // namespace

bool user_prefers_russian() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    languages.emplace_back(*name);
  }
  return detail::prefers_russian(languages);
}

void supply_web_process_words(WebKitWebContext* context) {
  if (!user_prefers_russian()) {
    return;
  }
  const auto code_folder = folder_of_this_code();
  if (code_folder.empty()) {
    return;
  }
  const GcharPtr folder(g_build_filename(code_folder.c_str(), VESKARO_WEB_PROCESS_FOLDER, nullptr));
  const GcharPtr locale(g_build_filename(folder.get(), "locale", nullptr));
  const GcharPtr catalogue(g_build_filename(locale.get(), WEBKIT_RUSSIAN_CATALOGUE, nullptr));
  if (g_file_test(catalogue.get(), G_FILE_TEST_IS_REGULAR) == FALSE) {
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.get());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(locale.get()));
}

}  // namespace veskaro::shell::gtk
