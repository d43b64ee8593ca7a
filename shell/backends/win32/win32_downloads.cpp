// Downloads of the web view: where each goes, and its end, reported once.
#include <optional>
#include <string>
#include <utility>

#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

namespace {

using DownloadStateChanged =
    ComCallback<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;

}  // namespace

HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const std::string& label,
                       const detail::WindowObserver& facts) {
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
  operation->get_Uri(uri.put());
  args->get_ResultFilePath(path.put());
  const auto id = facts.on_download_started(label, narrow(uri.get()));
  if (!id) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const auto destination = facts.on_download_destination(*id, narrow(path.get()));
  if (!destination) {
    args->put_Cancel(TRUE);
    facts.on_download_finished(*id, std::nullopt);
    return S_OK;
  }
  args->put_ResultFilePath(widen(*destination).c_str());
  args->put_Handled(TRUE);  // no download bar of the web view's own
  const auto changed = ComPtr<DownloadStateChanged>::adopt(DownloadStateChanged::make(
      IID_ICoreWebView2StateChangedEventHandler,
      [id = *id, facts](ICoreWebView2DownloadOperation* done, IUnknown*) {
        return report_download_state(done, id, facts);
      }));
  EventRegistrationToken token{};
  operation->add_StateChanged(changed.get(), &token);
  return S_OK;
}

HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, detail::DownloadId id,
                              const detail::WindowObserver& facts) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (operation == nullptr || !facts.on_download_finished || FAILED(operation->get_State(&state)) ||
      state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
    return S_OK;
  }
  if (state != COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    if (facts.on_download_failed) {
      facts.on_download_failed(id);
    }
    facts.on_download_finished(id, std::nullopt);
    return S_OK;
  }
  std::optional<std::string> saved;
  CoTaskText path;
  if (SUCCEEDED(operation->get_ResultFilePath(path.put()))) {
    saved = narrow(path.get());
  }
  facts.on_download_finished(id, std::move(saved));
  return S_OK;
}

}  // namespace veskaro::shell::win32
