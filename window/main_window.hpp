// The application's one window: built once, when the application is ready.
#pragma once

#include "veskaro/shell/application.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro {

// Creates the main window; returns the shell's error when the window cannot be built.
shell::Status setup_main_window(shell::AppHandle app);

// Lets every download go ahead and shows each one that finished in its folder.
bool handle_download_event(const shell::AppHandle& app, const shell::WebviewInfo& webview,
                           shell::DownloadEvent& event);

}  // namespace veskaro
