// Downloads of the web view: where each goes, and its end, reported once. The web view's own
// download UI stays on: it is where Windows users see a download's progress.
#include <optional>
#include <string>
#include <utility>

#include "../../src/downloads.hpp"
#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

namespace {

using DownloadStateChanged =
    ComCallback<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;

// Anything at the path, as the file system sees its wide name.
bool wide_entry_exists(const std::string& path) {
  return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string proposed_download_path(const std::string& folder, const std::wstring& engine_path) {
  if (folder.empty()) {
    return narrow(engine_path);
  }
  return detail::unique_download_path(folder, detail::safe_download_name(narrow(engine_path)),
                                      wide_entry_exists);
}

HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const std::string& label,
                       const detail::WindowObserver& facts, const std::string& downloads_folder,
                       const std::weak_ptr<EventRegistrations>& registrations) {
  if (args == nullptr || !facts.on_download_started || !facts.on_download_destination ||
      !facts.on_download_finished) {
    return S_OK;
  }
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) {
    return S_OK;
  }
  CoTaskText uri;
  CoTaskText path;
  // Without its address the download's gate cannot be run, and without the engine's path there
  // is no file name: neither is let through as an empty text.
  if (const HRESULT read = operation->get_Uri(uri.put()); FAILED(read) || uri.get() == nullptr) {
    args->put_Cancel(TRUE);
    return FAILED(read) ? read : E_POINTER;
  }
  if (const HRESULT read = args->get_ResultFilePath(path.put());
      FAILED(read) || path.get() == nullptr) {
    args->put_Cancel(TRUE);
    return FAILED(read) ? read : E_POINTER;
  }
  const auto id = facts.on_download_started(label, narrow(uri.get()));
  if (!id) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const auto destination =
      facts.on_download_destination(*id, proposed_download_path(downloads_folder, path.get()));
  if (!destination) {
    args->put_Cancel(TRUE);
    facts.on_download_finished(*id, std::nullopt);
    return S_OK;
  }
  args->put_ResultFilePath(widen(*destination).c_str());
  const auto changed = ComPtr<DownloadStateChanged>::adopt(DownloadStateChanged::make(
      IID_ICoreWebView2StateChangedEventHandler,
      [id = *id, facts](ICoreWebView2DownloadOperation* done, IUnknown*) {
        return report_download_state(done, id, facts);
      }));
  EventRegistrationToken token{};
  const HRESULT added = operation->add_StateChanged(changed.get(), &token);
  if (const auto kept = registrations.lock()) {
    kept->keep(operation.get(), added, token, &ICoreWebView2DownloadOperation::remove_StateChanged);
  }
  return S_OK;
}

HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, detail::DownloadId id,
                              const detail::WindowObserver& facts) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (operation == nullptr || !facts.on_download_finished || FAILED(operation->get_State(&state)) ||
      state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
    return S_OK;
  }
  CoTaskText path;
  const bool named = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED &&
                     SUCCEEDED(operation->get_ResultFilePath(path.put())) && path.get() != nullptr;
  if (!named) {
    if (facts.on_download_failed) {
      facts.on_download_failed(id);
    }
    facts.on_download_finished(id, std::nullopt);
    return S_OK;
  }
  facts.on_download_finished(id, narrow(path.get()));
  return S_OK;
}

}  // namespace veskaro::shell::win32
