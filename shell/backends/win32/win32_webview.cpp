// The window's web view: its environment and controller, made asynchronously, with its
// settings, its document-start scripts and the registrations of its events.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "../../src/page_channel.hpp"
#include "win32_known_folders.hpp"
#include "win32_navigation_guard.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"
#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

using EnvironmentCompleted = ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                         HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                        HRESULT, ICoreWebView2Controller*>;
using NewWindowRequested = ComCallback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                       ICoreWebView2NewWindowRequestedEventArgs*>;
using WebMessageReceived = ComCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                       ICoreWebView2WebMessageReceivedEventArgs*>;
using ContentLoading = ComCallback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                   ICoreWebView2ContentLoadingEventArgs*>;
using DownloadStarting = ComCallback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                     ICoreWebView2DownloadStartingEventArgs*>;
using FrameCreated = ComCallback<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                                 ICoreWebView2FrameCreatedEventArgs*>;
using ProcessFailed = ComCallback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                  ICoreWebView2ProcessFailedEventArgs*>;

// Used both for a failed wait and for a failed re-creation reported as a lost web view, so the two
// texts match.
Error creation_error(HRESULT result) {
  return Error{ErrorKind::unavailable, "cannot create the web view (" + hresult_text(result) + ")"};
}

// The committed document as the engine reports it; what it cannot say stays empty.
DocumentCommit document_commit(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
  DocumentCommit commit;
  CoTaskText source;
  // A failed or null source leaves the address empty, and narrow is never given a null string.
  if (sender != nullptr && SUCCEEDED(sender->get_Source(source.put())) && source) {
    commit.address = narrow(source.get());
  }
  UINT64 navigation = 0;
  BOOL error_page = FALSE;
  if (args != nullptr && SUCCEEDED(args->get_NavigationId(&navigation))) {
    commit.navigation = navigation;
  }
  if (args != nullptr && SUCCEEDED(args->get_IsErrorPage(&error_page))) {
    commit.error_page = error_page != FALSE;
  }
  return commit;
}

}  // namespace

Status Win32NativeWindow::start_webview(const WindowContext& context) {
  // The callback keeps only a weak pointer to alive_, so a completion arriving after the window is
  // gone returns S_OK without touching this object.
  const auto completed = ComPtr<EnvironmentCompleted>::adopt(EnvironmentCompleted::make(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this, alive = std::weak_ptr<bool>(alive_)](HRESULT result,
                                                  ICoreWebView2Environment* environment) {
        return alive.expired() ? S_OK : on_environment(result, environment);
      }));
  const HRESULT started =
      context.loader->create_environment(context.profile_folder, completed.get());
  // Only a failure to start is reported here; a failure during creation arrives later through
  // on_environment and creation_failed.
  if (FAILED(started)) {
    return Error{ErrorKind::unavailable,
                 "cannot start the web view (" + hresult_text(started) + ")"};
  }
  return success();
}

Status Win32NativeWindow::finish_opening() {
  return wait_for_webview();
}

// WebView2 creates its environment and controller asynchronously, on this thread's messages.
Status Win32NativeWindow::wait_for_webview() {
  MSG message{};
  // Stops when on_controller has set the controller, when creation_failed has stored a failed
  // HRESULT, or when the window has been closed.
  while (!controller_ && SUCCEEDED(creation_result_) && window_ != nullptr) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW gives 0 for WM_QUIT and -1 on error; the quit is posted again so the main loop
    // still sees it after this wait returns.
    if (got <= 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));  // leave it to the main loop
      return Error{ErrorKind::unavailable, "the event loop ended while the web view was made"};
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // Checked first, so closing the window is reported as such even though the loop also ended
  // without a controller.
  if (window_ == nullptr) {
    return Error{ErrorKind::unavailable, "the window was closed before its web view was made"};
  }
  if (!controller_ || !webview_) {
    return creation_error(creation_result_);
  }
  return success();
}

// Storing a failed result ends the wait loop; the error goes to the observer only during a
// re-creation (remaking_), and the exchange clears the flag so it is reported once.
void Win32NativeWindow::creation_failed(HRESULT result) {
  creation_result_ = result;
  if (std::exchange(remaking_, false)) {
    report_lost_webview(creation_error(result));
  }
}

void Win32NativeWindow::report_lost_webview(const Error& error) {
  // Nothing is reported once the window is gone or when the application set no handler.
  if (window_ != nullptr && observer_.on_web_view_lost) {
    observer_.on_web_view_lost(settings_.label, error);
  }
}

HRESULT Win32NativeWindow::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  // A success without an environment is turned into E_UNEXPECTED, so that creation_result_ fails
  // and the wait loop ends.
  if (FAILED(result) || environment == nullptr || window_ == nullptr) {
    creation_failed(FAILED(result) ? result : E_UNEXPECTED);
    return S_OK;
  }
  // The environment is kept with a reference of its own, beyond this callback.
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  const auto completed = ComPtr<ControllerCompleted>::adopt(
      ControllerCompleted::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                [this, alive = std::weak_ptr<bool>(alive_)](
                                    HRESULT made, ICoreWebView2Controller* controller) {
                                  return alive.expired() ? S_OK : on_controller(made, controller);
                                }));
  // Only a synchronous failure is caught here; an asynchronous one comes back through
  // on_controller.
  if (const HRESULT started = environment->CreateCoreWebView2Controller(window_, completed.get());
      FAILED(started)) {
    creation_failed(started);
  }
  return S_OK;
}

HRESULT Win32NativeWindow::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr || window_ == nullptr) {
    creation_failed(FAILED(result) ? result : E_UNEXPECTED);
    return S_OK;
  }
  ComPtr<ICoreWebView2> webview;
  // A controller without a web view counts as failed, so webview_ and controller_ are set together
  // or not at all.
  if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) {
    creation_failed(E_UNEXPECTED);
    return S_OK;
  }
  // A successful creation ends any re-creation, so a later failure is not reported as a lost web
  // view.
  remaking_ = false;
  webview_ = std::move(webview);
  ComPtr<ICoreWebView2Controller2> controller2;
  // Older runtimes without ICoreWebView2Controller2 keep their own background colour.
  if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                           reinterpret_cast<void**>(controller2.put())))) {
    // An unset colour becomes a default-constructed Colour; COREWEBVIEW2_COLOR takes alpha first,
    // then red, green, blue.
    const Colour colour = settings_.webview_background_colour.value_or(Colour{});
    controller2->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue});
  }
  allow_external_drop(controller);
  configure_webview();
  connect_events();
  // Set after the events are connected but before connect_permissions and resize_controller, which
  // work only with a controller; setting it also ends wait_for_webview's loop.
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  connect_permissions();
  resize_controller();
  // The window was shown and focused before its web view existed.
  if (::GetForegroundWindow() == window_) {
    focus_page();
  }
  // A navigation asked for before the web view existed; the exchange empties it so it is made only
  // once.
  if (pending_url_) {
    webview_->Navigate(widen(*std::exchange(pending_url_, std::nullopt)).c_str());
  }
  return S_OK;
}

void Win32NativeWindow::configure_webview() {
  ComPtr<ICoreWebView2Settings> view_settings;
  if (SUCCEEDED(webview_->get_Settings(view_settings.put())) && view_settings) {
    view_settings->put_IsZoomControlEnabled(settings_.zoom_hotkeys ? TRUE : FALSE);
    view_settings->put_AreDevToolsEnabled(settings_.devtools ? TRUE : FALSE);
  }
  for (const auto& script : scripts_) {
    // Added before the first navigation, so every document gets them at its start; no completion
    // handler is given, so a failure to add one goes unseen.
    webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
  }
}

void Win32NativeWindow::connect_events() {
  // The watch is made only once and survives re-creations; its getter reads webview_ at each call,
  // so it always sees the current web view.
  if (!load_failures_) {
    load_failures_ = std::make_unique<LoadFailureWatch>(window_, observer_.on_load_failure,
                                                        [this] { return webview_.get(); });
  }
  guard_navigations(webview_.get(), *registrations_);
  load_failures_->connect(webview_.get(), *registrations_);
  connect_webview_events(
      webview_.get(),
      WebviewEvents{.label = settings_.label,
                    .facts = observer_,
                    // The application's answer, or the one refusal for every call.
                    .answer =
                        [this](const PageCall& call) {
                          // Every call is refused while the load-failure screen is shown or when
                          // the application answers none.
                          return observer_.on_page_call && !load_failures_->showing_screen()
                                     ? observer_.on_page_call(settings_.label, call)
                                     : Result<std::string>(detail::refused_call(call.command));
                        },
                    .documents = {.wanted =
                                      [this](const std::string& document,
                                             commands::EventBatchResponder respond) {
                                        // Without a handler the request is answered at once with
                                        // NO_MORE_EVENTS instead of being left open.
                                        if (!observer_.on_events_wanted) {
                                          respond(std::string(commands::NO_MORE_EVENTS));
                                          return;
                                        }
                                        observer_.on_events_wanted(settings_.label, document,
                                                                   std::move(respond));
                                      },
                                  .gone =
                                      [this](const std::string& document) {
                                        if (observer_.on_document_gone) {
                                          observer_.on_document_gone(settings_.label, document);
                                        }
                                      }},
                    .on_document_committed =
                        [this](const DocumentCommit& commit) {
                          // The watch sees the commit first and gives back the address that is
                          // reported to the observer.
                          const auto address = load_failures_->document_committed(commit);
                          if (observer_.on_event) {
                            observer_.on_event(settings_.label, WindowDocumentCommitted{address});
                          }
                        },
                    .on_process_failed =
                        [this](COREWEBVIEW2_PROCESS_FAILED_KIND kind) { on_process_failed(kind); },
                    .downloads_folder = downloads_folder(),
                    .registrations = registrations_});
}

// The user's downloads folder, or nothing for the engine's own choice when it cannot be read.
std::string Win32NativeWindow::downloads_folder() {
  // Read once, when the events are connected; a later change of the folder is not seen by the
  // download handler.
  auto folder = known_folder(UserFolder::downloads);
  return folder ? std::move(*folder) : std::string();
}

// The bar above an outside page, when there is one, takes the top of the client area.
void Win32NativeWindow::resize_controller() {
  RECT area{};
  ::GetClientRect(window_, &area);
  if (outside_bar_) {
    // The bar's height is taken off the top and clamped to the bottom: in a 30-pixel-high client
    // area with a 40-pixel bar, top becomes 30 and the page gets no height.
    area.top = std::min(area.bottom, area.top + outside_bar_->place(area));
  }
  // The bar is placed even before a controller exists; only the page's bounds wait for it.
  if (controller_) {
    controller_->put_Bounds(area);
  }
}

void Win32NativeWindow::focus_page() {
  if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void Win32NativeWindow::notify_moved() {
  if (controller_) {
    controller_->NotifyParentWindowPositionChanged();
  }
}

void connect_webview_events(ICoreWebView2* webview, const WebviewEvents& events) {
  if (webview == nullptr) {
    return;
  }
  // Without a place to keep them, the registrations last as long as the web view.
  const auto keep = [&events](auto* source, HRESULT added, EventRegistrationToken token,
                              auto remove) {
    // With no registrations given, the add's result and token are dropped and the handler stays
    // until the web view ends.
    if (events.registrations) {
      events.registrations->keep(source, added, token, remove);
    }
  };
  // The download and frame handlers keep only this weak pointer, so they never keep the
  // registrations alive.
  const std::weak_ptr<EventRegistrations> kept = events.registrations;
  // Reused for every add; keep receives it by value right after each add has filled it in.
  EventRegistrationToken token{};
  const auto new_window = ComPtr<NewWindowRequested>::adopt(
      NewWindowRequested::make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                               [label = events.label, facts = events.facts](
                                   ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                 return handle_new_window_request(args, label, facts);
                               }));
  keep(webview, webview->add_NewWindowRequested(new_window.get(), &token), token,
       &ICoreWebView2::remove_NewWindowRequested);
  const auto message = ComPtr<WebMessageReceived>::adopt(WebMessageReceived::make(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [answer = events.answer, documents = events.documents](
          ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (sender == nullptr) {
          return S_OK;
        }
        // Shared, since a wait's reply may be sent after this message has been handled.
        const auto view =
            std::make_shared<ComPtr<ICoreWebView2>>(ComPtr<ICoreWebView2>::share(sender));
        return answer_web_message(
            args, answer,
            [view](const std::wstring& reply) { (*view)->PostWebMessageAsJson(reply.c_str()); },
            documents);
      }));
  keep(webview, webview->add_WebMessageReceived(message.get(), &token), token,
       &ICoreWebView2::remove_WebMessageReceived);
  const auto navigation = ComPtr<ContentLoading>::adopt(
      ContentLoading::make(IID_ICoreWebView2ContentLoadingEventHandler,
                           [committed = events.on_document_committed](
                               ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
                             if (committed) {
                               committed(document_commit(sender, args));
                             }
                             return S_OK;
                           }));
  keep(webview, webview->add_ContentLoading(navigation.get(), &token), token,
       &ICoreWebView2::remove_ContentLoading);
  // Registered only when a callback was given; a kind that cannot be read is dropped.
  if (events.on_process_failed) {
    const auto failed = ComPtr<ProcessFailed>::adopt(
        ProcessFailed::make(IID_ICoreWebView2ProcessFailedEventHandler,
                            [on_failed = events.on_process_failed](
                                ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                              COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                              if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) {
                                return S_OK;
                              }
                              on_failed(kind);
                              return S_OK;
                            }));
    keep(webview, webview->add_ProcessFailed(failed.get(), &token), token,
         &ICoreWebView2::remove_ProcessFailed);
  }
  ComPtr<ICoreWebView2_4> webview4;
  // A web view without ICoreWebView2_4 gets no download or frame events; the handlers registered
  // above stay in place.
  if (FAILED(
          webview->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(webview4.put())))) {
    return;
  }
  const auto download = ComPtr<DownloadStarting>::adopt(DownloadStarting::make(
      IID_ICoreWebView2DownloadStartingEventHandler,
      [label = events.label, facts = events.facts, folder = events.downloads_folder, kept](
          ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        return start_download(args, label, facts, folder, kept);
      }));
  keep(webview4.get(), webview4->add_DownloadStarting(download.get(), &token), token,
       &ICoreWebView2_4::remove_DownloadStarting);
  // Frames post to their own channel; each call is answered in the frame that made it.
  const auto frame_created = ComPtr<FrameCreated>::adopt(
      FrameCreated::make(IID_ICoreWebView2FrameCreatedEventHandler,
                         [answer = events.answer, documents = events.documents, kept](
                             ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
                           return listen_to_frame(args, answer, kept, documents);
                         }));
  keep(webview4.get(), webview4->add_FrameCreated(frame_created.get(), &token), token,
       &ICoreWebView2_4::remove_FrameCreated);
}

}  // namespace veskaro::shell::win32
