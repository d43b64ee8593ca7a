// Downloads of the web view: where each goes, and its end, reported once.
#include <optional>
#include <string>
#include <variant>

#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

namespace {

using DownloadStateChanged =
    ComCallback<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;

}  // namespace

HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const WebviewInfo& webview,
                       const DownloadHandler& handler) {
  if (args == nullptr || !handler) {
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
  const DownloadRequested proposed{.url = narrow(uri.get()), .destination = narrow(path.get())};
  DownloadEvent event = proposed;
  if (!handler(webview, event)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // A handler that replaced the event with another kind changed nothing it could change.
  const auto* settled = std::get_if<DownloadRequested>(&event);
  const DownloadRequested& requested = settled != nullptr ? *settled : proposed;
  args->put_ResultFilePath(widen(requested.destination).c_str());
  args->put_Handled(TRUE);  // no download bar of the web view's own
  const auto changed = ComPtr<DownloadStateChanged>::adopt(DownloadStateChanged::make(
      IID_ICoreWebView2StateChangedEventHandler,
      [webview, handler, address = requested.url](ICoreWebView2DownloadOperation* done, IUnknown*) {
        return report_download_state(done, address, webview, handler);
      }));
  EventRegistrationToken token{};
  operation->add_StateChanged(changed.get(), &token);
  return S_OK;
}

HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, const std::string& address,
                              const WebviewInfo& webview, const DownloadHandler& handler) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (operation == nullptr || !handler || FAILED(operation->get_State(&state)) ||
      state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
    return S_OK;
  }
  DownloadFinished finished{.url = address, .path = std::nullopt, .success = false};
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    CoTaskText path;
    if (SUCCEEDED(operation->get_ResultFilePath(path.put()))) {
      finished.path = narrow(path.get());
    }
    finished.success = true;
  }
  DownloadEvent event = finished;
  (void)handler(webview, event);
  return S_OK;
}

}  // namespace veskaro::shell::win32
