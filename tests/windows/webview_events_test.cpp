// The window's web view event handling against stand-ins generated from the SDK's own interfaces:
// new-window requests, page-channel messages from the document and its frames, and downloads.
// Every string the stand-ins hand out is watched through COM's allocator, so a leak or a second
// free shows as a failure rather than as luck.
#include <gtest/gtest.h>
#include <windows.h>

#include <objidl.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine_facts.hpp"
#include "webview2_stubs.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

// COM objects end through Release, never through delete on an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

namespace shell = veskaro::shell;
namespace win32 = veskaro::shell::win32;

// A failing HRESULT for the fakes to return when a read should fail; the tests only need FAILED()
// to be true for it.
constexpr HRESULT READ_FAILURE = static_cast<HRESULT>(0x8007000EL);
// The "kind" field that every reply to a page call is expected to carry.
constexpr const char* NATIVE_REPLY_KIND = "veskaro-native-reply";

// Sees every CoTaskMemFree while registered: each string a stand-in handed out must come back
// exactly once.
class FreeSpy final : public IMallocSpy {
 public:
  // Counts rather than flags, because the allocator may give a freed address out again; a reused
  // block then counts up again and must be freed again.
  void hand_out(void* block) { ++live_[block]; }
  // A block handed out once and freed once is back at 0. A block freed a second time leaves its
  // count at 0 but adds to second_frees_, so either a leak or a double free makes this false.
  [[nodiscard]] bool all_freed_once() const {
    for (const auto& [block, count] : live_) {
      if (count != 0) {
        return false;
      }
    }
    return second_frees_ == 0;
  }
  // The spy is one process-wide object, so SetUp calls this before registering; otherwise blocks
  // from an earlier test would count against the next one.
  void reset() {
    live_.clear();
    second_frees_ = 0;
  }
  // A leaked block keeps the spy registered past its revocation; frees what a failing test left.
  void free_leftovers() {
    // The leaked addresses are copied out first, so each CoTaskMemFree, which passes through
    // PreFree and changes the counts, does not run while the map is being walked.
    std::vector<void*> leaked;
    for (const auto& [block, count] : live_) {
      if (count > 0) {
        leaked.push_back(block);
      }
    }
    for (void* block : leaked) {
      ::CoTaskMemFree(block);
    }
  }

  // Answers only for itself as IUnknown or IMallocSpy; every other interface gets E_NOINTERFACE
  // with a null out-pointer, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The reference count is fixed at 1 because the spy is a function-local static whose lifetime
  // COM does not govern.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Allocations pass through untouched and are not recorded here; only blocks registered through
  // hand_out are watched, so the tests' own allocations never show up as leaks.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  // Frees of unregistered blocks are passed through. A registered block's count never drops below
  // zero; a free at zero is recorded as a second free instead.
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    if (const auto found = live_.find(request); found != live_.end()) {
      if (found->second == 0) {
        ++second_frees_;
      } else {
        --found->second;
      }
    }
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // Reallocation keeps the request as it is, so a reallocated block stays tracked under its old
  // address.
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** new_request,
                                      BOOL) override {
    *new_request = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  // Maps each handed-out address to the number of hand-outs not yet freed.
  std::map<void*, int> live_;
  int second_frees_ = 0;
};

// The one spy that is both registered with COM and asked by the tests, so every check sees the
// same counts.
FreeSpy& spy() {
  static FreeSpy instance;
  return instance;
}

// A string as the SDK hands one out: the caller frees it with CoTaskMemFree.
HRESULT hand_out(const wchar_t* text, LPWSTR* out) {
  *out = nullptr;
  // A null text yields S_OK with a null out-pointer, which is how the fakes hand out "no string"
  // without failing the read.
  if (text == nullptr) {
    return S_OK;
  }
  // Includes the terminator; L"abc" takes (3 + 1) * 2 = 8 bytes where wchar_t is two bytes, as it
  // is on Windows.
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(*out, text, bytes);
  // The block is registered only after it has been copied, so each successful hand-out adds
  // exactly one expected free.
  spy().hand_out(*out);
  return S_OK;
}

// IUnknown for a stand-in on the stack: counts references, never deletes, and answers the
// interfaces the test lists.
template <typename Stub>
class Counted : public Stub {
 public:
  // Starts at 1 for the test that owns the object on the stack. Release never deletes, so a count
  // back at 1 after a call shows that each AddRef by the code under test was matched.
  ULONG references = 1;
  // The IIDs QueryInterface succeeds for. It is empty by default, so the argument objects refuse
  // every query; FakeFrame and FakeWebview fill it, and tests narrow it to model a missing
  // interface.
  std::vector<const IID*> answers;

  // A hit returns the object as its stub type and adds a reference, as any successful
  // QueryInterface must; a miss nulls the out-pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    for (const IID* known : answers) {
      if (IsEqualIID(iid, *known)) {
        *object = static_cast<Stub*>(this);
        AddRef();
        return S_OK;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

// Keeps a registered handler the way the web view does: one reference of its own.
template <typename Handler>
HRESULT keep(Handler*& slot, Handler* handler, EventRegistrationToken* token) {
  // Every registration gets token value 1, so removals cannot be told apart by token; the tests
  // tell them apart by which slot or list a removal touches.
  slot = handler;
  slot->AddRef();
  token->value = 1;
  return S_OK;
}

// --- new-window requests -----------------------------------------------------------------------

class FakeNewWindowArgs final : public Counted<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // A null uri makes get_Uri succeed with a null string. A failing uri_result fails the read
  // without handing anything out.
  const wchar_t* uri = L"https://veskaro.ru/";
  HRESULT uri_result = S_OK;
  // Records each put_Handled value, so a test can see it was set exactly once and to TRUE.
  std::vector<BOOL> handled;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    return FAILED(uri_result) ? uri_result : hand_out(uri, out);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled.push_back(value);
    return S_OK;
  }
  // The code under test must never supply a web view for the new window; doing so fails the test
  // here.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    ADD_FAILURE() << "no window of the web view's own";
    return E_NOTIMPL;
  }
};

// --- page channel ------------------------------------------------------------------------------

class FakeMessageArgs final : public Counted<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The defaults are a page at a path with a query, and a call with id 1; args is a string that
  // itself holds JSON.
  const wchar_t* source = L"https://veskaro.ru/feed?page=2";
  const wchar_t* json = L"{\"id\":1,\"command\":\"ping\",\"args\":\"{}\"}";
  HRESULT source_result = S_OK;
  HRESULT json_result = S_OK;

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    return FAILED(source_result) ? source_result : hand_out(source, out);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return FAILED(json_result) ? json_result : hand_out(json, out);
  }
};

class FakeFrame final : public Counted<StubICoreWebView2Frame2> {
 public:
  // Answers Frame2 by default, so the frame can post replies; tests drop it from answers to model
  // a frame that cannot.
  FakeFrame() { answers = {&IID_IUnknown, &IID_ICoreWebView2Frame, &IID_ICoreWebView2Frame2}; }
  std::vector<std::string> posted;
  // Holds the single reference keep() took; tests release it at the end and expect 0, proving no
  // other reference remains.
  ICoreWebView2FrameWebMessageReceivedEventHandler* listener = nullptr;

  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(win32::narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return keep(listener, handler, token);
  }
  // Counts removals of the frame's message handler.
  int removed = 0;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    ++removed;
    return S_OK;
  }
};

class FakeFrameCreatedArgs final : public Counted<StubICoreWebView2FrameCreatedEventArgs> {
 public:
  FakeFrame* frame = nullptr;
  // Adds a reference to the frame it returns, as a COM getter does. With no frame it succeeds with
  // null.
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override {
    *out = frame;
    if (frame != nullptr) {
      frame->AddRef();
    }
    return S_OK;
  }
};

class FakeProcessFailedArgs final : public Counted<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  // Always reports that the render process exited, so a test can check that exactly that kind is
  // passed on.
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    return S_OK;
  }
};

// What the application saw, and what it answers.
struct Calls {
  // Records every call that reached the application; answer is returned unchanged for each of
  // them.
  std::vector<shell::PageCall> seen;
  shell::Result<std::string> answer = std::string(R"({"pong":true})");
};

// Captures calls by reference, so the Calls object must outlive the returned callable.
win32::PageCallAnswer answer_with(Calls& calls) {
  return [&calls](const shell::PageCall& call) {
    calls.seen.push_back(call);
    return calls.answer;
  };
}

// The replies the top-level document got, parsed.
struct Replies {
  std::vector<nlohmann::json> sent;
  // Captures this, so the Replies object must outlive the sender. Parsing with exceptions off
  // turns a malformed reply into a discarded value that fails comparison instead of aborting the
  // test.
  win32::ReplySender sender() {
    return [this](const std::wstring& reply) {
      sent.push_back(nlohmann::json::parse(win32::narrow(reply), nullptr, false));
    };
  }
};

// Non-throwing parse of a reply posted to a frame or web view; a malformed reply yields a
// discarded value whose lookups fall back to their defaults.
nlohmann::json parsed(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, false);
}

// --- downloads ---------------------------------------------------------------------------------

class FakeOperation final : public Counted<StubICoreWebView2DownloadOperation> {
 public:
  const wchar_t* uri = L"https://veskaro.ru/files/report.pdf";
  const wchar_t* result_path = L"C:\\Users\\me\\Downloads\\report (1).pdf";
  HRESULT uri_result = S_OK;
  HRESULT path_result = S_OK;
  // Starts in progress; tests set an end state, then invoke the state listener.
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  ICoreWebView2StateChangedEventHandler* listener = nullptr;
  // Token values passed to remove_StateChanged, in order.
  std::vector<std::int64_t> removed;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    return FAILED(uri_result) ? uri_result : hand_out(uri, out);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    removed.push_back(token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) override {
    *out = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return FAILED(path_result) ? path_result : hand_out(result_path, out);
  }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return keep(listener, handler, token);
  }
};

class FakeDownloadArgs final : public Counted<StubICoreWebView2DownloadStartingEventArgs> {
 public:
  FakeOperation* operation = nullptr;
  const wchar_t* proposed = L"C:\\Users\\me\\Downloads\\report.pdf";
  HRESULT proposed_result = S_OK;
  std::optional<std::string> destination;
  std::vector<BOOL> cancelled;
  std::vector<BOOL> handled;
  // Counts get_DownloadOperation calls, so a test can show the operation was never read.
  int operation_reads = 0;

  // Adds a reference to the returned operation, so the code under test must release it; tests
  // check that operation.references returns to 1.
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    ++operation_reads;
    *out = operation;
    if (operation != nullptr) {
      operation->AddRef();
    }
    return S_OK;
  }
  // The engine's proposed path. put_ResultFilePath below records where the code redirected the
  // file.
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return FAILED(proposed_result) ? proposed_result : hand_out(proposed, out);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    destination = win32::narrow(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled.push_back(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled.push_back(value);
    return S_OK;
  }
};

// The application's download handler in miniature: records the events, answers as told.
struct Downloads {
  // Each event is recorded as it arrived. accept is the handler's answer; move_to rewrites a
  // request's destination; replace_with_finished swaps the event for a DownloadFinished.
  std::vector<std::string> labels;
  std::vector<shell::DownloadEvent> seen;
  bool accept = true;
  std::optional<std::string> move_to;
  bool replace_with_finished = false;
};

shell::DownloadHandler download_handler(Downloads& downloads) {
  return [&downloads](const shell::WebviewInfo& webview, shell::DownloadEvent& event) {
    downloads.labels.push_back(webview.label);
    downloads.seen.push_back(event);
    // Only a DownloadRequested gets the new destination. The event was recorded in seen before
    // this change, so tests see the engine's proposal there.
    if (auto* requested = std::get_if<shell::DownloadRequested>(&event);
        requested != nullptr && downloads.move_to) {
      requested->destination = *downloads.move_to;
    }
    // Replacing the variant in place exercises code that reads the event back after the handler
    // returns.
    if (downloads.replace_with_finished) {
      event = shell::DownloadFinished{};
    }
    // false refuses the download, which the code under test answers by cancelling it.
    return downloads.accept;
  };
}

// The core's facts for one window, "main", with the test's handlers: what the backend reports
// to when the core built the window.
class CoreFacts {
 public:
  // Default handlers are empty, modelling a window opened with no new-window or download handler.
  explicit CoreFacts(shell::NewWindowHandler on_new_window = {},
                     shell::DownloadHandler on_download = {}) {
    // The window "main" is opened in the engine with the test's handlers before observe() joins
    // the observer.
    engine_.window_opened("main", std::move(on_new_window), std::move(on_download));
    engine_.observe(observer_);
  }
  // Copying and moving are deleted, so each CoreFacts keeps the one engine and observer that
  // observe() joined.
  CoreFacts(const CoreFacts&) = delete;
  CoreFacts& operator=(const CoreFacts&) = delete;
  CoreFacts(CoreFacts&&) = delete;
  CoreFacts& operator=(CoreFacts&&) = delete;
  ~CoreFacts() = default;

  // The observer handed to the code under test, as the backend would receive it for the window.
  [[nodiscard]] const shell::detail::WindowObserver& observer() const { return observer_; }

 private:
  shell::detail::EngineFacts engine_;
  shell::detail::WindowObserver observer_;
};

// --- registration ------------------------------------------------------------------------------

class FakeWebview final : public Counted<StubICoreWebView2_4> {
 public:
  // Answers ICoreWebView2_4 by default, under which the code registers download and frame
  // handlers; the older-runtime test removes it.
  FakeWebview() { answers = {&IID_IUnknown, &IID_ICoreWebView2, &IID_ICoreWebView2_4}; }
  std::vector<std::string> posted;
  ICoreWebView2NewWindowRequestedEventHandler* new_window = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
  ICoreWebView2ContentLoadingEventHandler* loading = nullptr;
  ICoreWebView2DownloadStartingEventHandler* download = nullptr;
  ICoreWebView2FrameCreatedEventHandler* frame_created = nullptr;
  ICoreWebView2ProcessFailedEventHandler* process_failed = nullptr;
  // Event names in the order their handlers were removed.
  std::vector<std::string> removed;

  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(win32::narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return keep(process_failed, handler, token);
  }
  // Each removal lets go of the handler, as the web view does.
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
    // Each removal records its name even when the slot is already empty, so a second removal would
    // show in the list.
    return drop("NewWindowRequested", new_window);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    return drop("WebMessageReceived", message);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
    return drop("ContentLoading", loading);
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
    return drop("DownloadStarting", download);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
    return drop("FrameCreated", frame_created);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
    return drop("ProcessFailed", process_failed);
  }

 private:
  // The slot is nulled by exchange before Release, so a repeated removal releases nothing twice.
  template <typename Handler>
  HRESULT drop(const char* event, Handler*& slot) {
    removed.emplace_back(event);
    if (slot != nullptr) {
      std::exchange(slot, nullptr)->Release();
    }
    return S_OK;
  }
  // Private here, yet reachable through the interface pointer the code holds, since C++ checks
  // access on the static type of the call.
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return keep(new_window, handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return keep(message, handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return keep(loading, handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    return keep(download, handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return keep(frame_created, handler, token);
  }
};

class WebviewEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, the result when COM is already initialised on this thread.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    spy().reset();
    // Registration follows the reset, so only blocks handed out during this test are counted.
    ASSERT_EQ(::CoRegisterMallocSpy(&spy()), S_OK);
  }
  void TearDown() override {
    // Leftovers are freed before revoking, so a failed test does not leave the spy registered for
    // the next one.
    spy().free_leftovers();
    EXPECT_EQ(::CoRevokeMallocSpy(), S_OK);
    ::CoUninitialize();
  }
};

// Every answer, even a denial or no handler call at all, ends with Handled set to TRUE, so the web
// view never opens a window of its own.
TEST_F(WebviewEventsTest, NewWindowRequestsAreAlwaysHandledAndTheAddressReachesTheShell) {
  const struct {
    const char* name;
    const wchar_t* uri;
    shell::NewWindowAnswer answer;
    std::optional<std::string> reaches_handler;
  } cases[] = {
      {"allowed", L"https://veskaro.ru/post/1", shell::NewWindowAllow{},
       "https://veskaro.ru/post/1"},
      {"denied", L"https://example.com/x?y=1", shell::NewWindowDeny{}, "https://example.com/x?y=1"},
      {"created", L"https://veskaro.ru/", shell::NewWindowCreate{}, "https://veskaro.ru/"},
      {"non-ASCII", L"https://veskaro.ru/\x043b\x0435\x043d\x0442\x0430", shell::NewWindowAllow{},
       "https://veskaro.ru/%D0%BB%D0%B5%D0%BD%D1%82%D0%B0"},
      {"unparsable", L"not an address", shell::NewWindowAllow{}, std::nullopt},
      {"no address", nullptr, shell::NewWindowAllow{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Fresh arguments each case, so handled and references start from their defaults.
    FakeNewWindowArgs args;
    args.uri = c.uri;
    std::vector<std::string> seen;
    const shell::NewWindowHandler handler = [&seen, &c](const url::Url& requested) {
      seen.emplace_back(requested.href());
      return c.answer;
    };
    // A new CoreFacts per case binds this case's handler to "main".
    const CoreFacts facts(handler);
    EXPECT_EQ(win32::handle_new_window_request(&args, "main", facts.observer()), S_OK) << c.name;
    EXPECT_EQ(args.handled, std::vector<BOOL>{TRUE}) << c.name;
    if (c.reaches_handler) {
      // A non-ASCII path reaches the handler percent-encoded in the href. An address that does not
      // parse, or a null one, never reaches the handler.
      EXPECT_EQ(seen, std::vector<std::string>{*c.reaches_handler}) << c.name;
    } else {
      EXPECT_TRUE(seen.empty()) << c.name;
    }
    EXPECT_TRUE(spy().all_freed_once()) << c.name;
    // Back at 1: every reference taken on the arguments was returned.
    EXPECT_EQ(args.references, 1U) << c.name;
  }
}

TEST_F(WebviewEventsTest, NewWindowRequestsWithoutAnAddressOrHandlerStillOpenNothing) {
  FakeNewWindowArgs unreadable;
  unreadable.uri_result = READ_FAILURE;
  int calls = 0;
  const shell::NewWindowHandler counting = [&calls](const url::Url&) {
    ++calls;
    return shell::NewWindowAnswer{shell::NewWindowAllow{}};
  };
  const CoreFacts counted(counting);
  // The address read fails, yet the request is still marked handled and the handler is never
  // called.
  EXPECT_EQ(win32::handle_new_window_request(&unreadable, "main", counted.observer()), S_OK);
  EXPECT_EQ(unreadable.handled, std::vector<BOOL>{TRUE});
  EXPECT_EQ(calls, 0);

  FakeNewWindowArgs unhandled;
  const CoreFacts without_handler;
  EXPECT_EQ(win32::handle_new_window_request(&unhandled, "main", without_handler.observer()), S_OK);
  EXPECT_EQ(unhandled.handled, std::vector<BOOL>{TRUE});
  EXPECT_TRUE(spy().all_freed_once());

  // Null arguments are tolerated and reported as success.
  EXPECT_EQ(win32::handle_new_window_request(nullptr, "main", counted.observer()), S_OK);
}

TEST_F(WebviewEventsTest, TheOriginComesFromTheSenderNeverFromThePayload) {
  const struct {
    const wchar_t* source;
    const wchar_t* json;
    std::string origin;
  } cases[] = {
      {L"https://veskaro.ru/feed?page=2",
       L"{\"id\":1,\"command\":\"ping\",\"args\":\"{}\",\"origin\":\"https://evil.example\"}",
       "https://veskaro.ru"},
      {L"https://media.veskaro.ru:8443/embed",
       L"{\"id\":2,\"command\":\"ping\",\"args\":\"{\\\"origin\\\":\\\"https://veskaro.ru\\\"}\"}",
       "https://media.veskaro.ru:8443"},
      {L"about:blank", L"{\"id\":3,\"command\":\"ping\"}", "null"},
      {L"", L"{\"id\":4,\"command\":\"ping\"}", "null"},
  };
  // The origin is scheme, host and port of the source; path and query are dropped. A source on
  // port 8443 keeps ":8443". A blank page or an empty source gives "null". An "origin" key in the
  // payload, at top level or inside args, is ignored.
  for (const auto& c : cases) {
    FakeMessageArgs args;
    args.source = c.source;
    args.json = c.json;
    Calls calls;
    Replies replies;
    EXPECT_EQ(win32::answer_web_message(&args, answer_with(calls), replies.sender()), S_OK);
    ASSERT_EQ(calls.seen.size(), 1U) << c.origin;
    EXPECT_EQ(calls.seen[0].origin, c.origin);
    EXPECT_EQ(calls.seen[0].command, "ping");
    ASSERT_EQ(replies.sent.size(), 1U) << c.origin;
    EXPECT_TRUE(spy().all_freed_once()) << c.origin;
    // Each message's arguments object ends with only the test's own reference.
    EXPECT_EQ(args.references, 1U);
  }
}

TEST_F(WebviewEventsTest, RepliesCarryTheIdAndTheAnswerOrTheError) {
  const shell::Result<std::string> refused =
      shell::Error{shell::ErrorKind::not_allowed, "not here"};
  const struct {
    const char* name;
    const wchar_t* json;
    shell::Result<std::string> answer;
    bool answered;
    nlohmann::json expected;
  } cases[] = {
      {"value",
       L"{\"id\":7,\"command\":\"ping\",\"args\":\"[1]\",\"document\":\"d\"}",
       std::string(R"({"a":[1,2]})"),
       true,
       {{"kind", NATIVE_REPLY_KIND},
        {"id", 7},
        {"document", "d"},
        {"ok", true},
        {"value", {{"a", {1, 2}}}}}},
      {"not JSON",
       L"{\"id\":8,\"command\":\"ping\"}",
       std::string("{oops"),
       true,
       {{"kind", NATIVE_REPLY_KIND},
        {"id", 8},
        {"document", ""},
        {"ok", true},
        {"value", nullptr}}},
      {"error",
       L"{\"id\":9,\"command\":\"ping\",\"document\":\"d\"}",
       refused,
       true,
       {{"kind", NATIVE_REPLY_KIND},
        {"id", 9},
        {"document", "d"},
        {"ok", false},
        {"error", "not here"}}},
  };
  for (const auto& c : cases) {
    FakeMessageArgs args;
    args.json = c.json;
    Calls calls;
    calls.answer = c.answer;
    Replies replies;
    EXPECT_EQ(win32::answer_web_message(&args, answer_with(calls), replies.sender()), S_OK);
    EXPECT_EQ(calls.seen.size(), c.answered ? 1U : 0U) << c.name;
    ASSERT_EQ(replies.sent.size(), 1U) << c.name;
    // A value answer is parsed into "value". An answer that is not JSON still replies with ok true
    // and a null value. A missing "document" comes back as "". An error gives ok false with the
    // message in "error".
    EXPECT_EQ(replies.sent[0], c.expected) << c.name << ": " << replies.sent[0].dump();
  }

  // A window without a call handler refuses; the core checks the calls it gets (unit tests).
  Replies replies;
  FakeMessageArgs unhandled;
  // An empty PageCallAnswer still produces exactly one reply, marked not ok with a non-empty
  // error.
  EXPECT_EQ(win32::answer_web_message(&unhandled, win32::PageCallAnswer{}, replies.sender()), S_OK);
  ASSERT_EQ(replies.sent.size(), 1U);
  for (const auto& reply : replies.sent) {
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    EXPECT_FALSE(reply.value("error", std::string()).empty()) << reply.dump();
  }
  EXPECT_TRUE(spy().all_freed_once());
}

TEST_F(WebviewEventsTest, MessagesThatAreNotCallsGetNoReplyAndLeakNothing) {
  const struct {
    const char* name;
    const wchar_t* json;
    HRESULT source_result;
    HRESULT json_result;
  } cases[] = {
      {"not an object", L"[1,2]", S_OK, S_OK},
      {"not JSON", L"{\"id\":", S_OK, S_OK},
      {"no id", L"{\"command\":\"ping\"}", S_OK, S_OK},
      {"id not a number", L"{\"id\":\"1\",\"command\":\"ping\"}", S_OK, S_OK},
      {"fractional id", L"{\"id\":1.5,\"command\":\"ping\"}", S_OK, S_OK},
      {"no source", L"{\"id\":1,\"command\":\"ping\"}", READ_FAILURE, S_OK},
      {"no payload", L"{\"id\":1,\"command\":\"ping\"}", S_OK, READ_FAILURE},
  };
  // None of these is a call: a non-object, broken JSON, a missing, string or fractional id, or a
  // failed read of source or payload. Whatever strings were handed out before the failure must
  // still be freed once.
  for (const auto& c : cases) {
    FakeMessageArgs args;
    args.json = c.json;
    args.source_result = c.source_result;
    args.json_result = c.json_result;
    Calls calls;
    Replies replies;
    EXPECT_EQ(win32::answer_web_message(&args, answer_with(calls), replies.sender()), S_OK)
        << c.name;
    EXPECT_TRUE(calls.seen.empty()) << c.name;
    EXPECT_TRUE(replies.sent.empty()) << c.name;
    EXPECT_TRUE(spy().all_freed_once()) << c.name;
  }
  Calls calls;
  Replies replies;
  // Null arguments produce no reply.
  EXPECT_EQ(win32::answer_web_message(nullptr, answer_with(calls), replies.sender()), S_OK);
  EXPECT_TRUE(replies.sent.empty());
}

TEST_F(WebviewEventsTest, AFramesCallIsAnsweredInThatFrameWithTheFramesOrigin) {
  FakeFrame frame;
  FakeFrameCreatedArgs created;
  created.frame = &frame;
  Calls calls;
  // The listener is registered on the frame the created-event names.
  EXPECT_EQ(win32::listen_to_frame(&created, answer_with(calls)), S_OK);
  ASSERT_NE(frame.listener, nullptr);
  // The frame's count stays at 1, so the listener holds no reference to its frame, and the frame
  // fetched through get_Frame was released again.
  EXPECT_EQ(frame.references, 1U) << "the listener holds no reference to its frame";
  EXPECT_EQ(created.references, 1U);

  FakeMessageArgs message;
  message.source = L"https://widgets.veskaro.ru/chat";
  message.json = L"{\"id\":5,\"command\":\"ping\",\"origin\":\"https://veskaro.ru\"}";
  // The sender's source gives the origin, scheme and host without the path; the payload's own
  // "origin" is ignored.
  EXPECT_EQ(frame.listener->Invoke(&frame, &message), S_OK);
  ASSERT_EQ(calls.seen.size(), 1U);
  EXPECT_EQ(calls.seen[0].origin, "https://widgets.veskaro.ru");
  ASSERT_EQ(frame.posted.size(), 1U);
  EXPECT_EQ(parsed(frame.posted[0]).value("id", 0), 5);
  EXPECT_EQ(frame.references, 1U);

  // The reply goes to whichever frame the event names as its sender.
  FakeFrame other;
  FakeMessageArgs from_other;
  // The reply goes to the sender passed to Invoke, not to the frame the listener was registered
  // on.
  EXPECT_EQ(frame.listener->Invoke(&other, &from_other), S_OK);
  EXPECT_EQ(other.posted.size(), 1U);
  EXPECT_EQ(frame.posted.size(), 1U);
  EXPECT_EQ(other.references, 1U);

  // No sender, or one that cannot post: nobody is answered.
  FakeFrame mute;
  mute.answers = {&IID_IUnknown, &IID_ICoreWebView2Frame};
  FakeMessageArgs unanswered;
  // A null sender, or one without the posting interface, gets nothing posted. calls.seen stays at
  // 2, so these messages never reach the application either.
  EXPECT_EQ(frame.listener->Invoke(nullptr, &unanswered), S_OK);
  EXPECT_EQ(frame.listener->Invoke(&mute, &unanswered), S_OK);
  EXPECT_TRUE(mute.posted.empty());
  EXPECT_EQ(calls.seen.size(), 2U);
  EXPECT_TRUE(spy().all_freed_once());

  // 0 shows that the frame's registration held the listener's only reference.
  EXPECT_EQ(frame.listener->Release(), 0U) << "the frame's was the last reference";
}

// A frame's wait for its events is answered in that frame once they come, naming the document
// that waited, so a document the frame holds by then ignores it.
TEST_F(WebviewEventsTest, AFramesWaitForEventsIsAnsweredLaterInThatFrame) {
  // A message on the "events" channel waits instead of calling. wanted receives the document id
  // and a responder. Calling the responder later posts one reply to the frame carrying the waiting
  // id and document, with the batch parsed into "value".
  FakeFrame frame;
  FakeFrameCreatedArgs created;
  created.frame = &frame;
  Calls calls;
  std::vector<std::string> waiting;
  std::vector<std::string> gone;
  shell::commands::EventBatchResponder respond;
  const win32::DocumentEvents documents{
      .wanted =
          [&](const std::string& document, shell::commands::EventBatchResponder responder) {
            waiting.push_back(document);
            respond = std::move(responder);
          },
      .gone = [&](const std::string& document) { gone.push_back(document); }};
  // The two empty arguments leave the third parameter defaulted.
  EXPECT_EQ(win32::listen_to_frame(&created, answer_with(calls), {}, documents), S_OK);
  ASSERT_NE(frame.listener, nullptr);

  FakeMessageArgs wait;
  wait.source = L"https://veskaro.ru/frame";
  wait.json = L"{\"id\":3,\"channel\":\"events\",\"document\":\"d1\"}";
  EXPECT_EQ(frame.listener->Invoke(&frame, &wait), S_OK);
  EXPECT_EQ(waiting, std::vector<std::string>{"d1"});
  EXPECT_TRUE(frame.posted.empty()) << "nothing to send yet";
  EXPECT_TRUE(calls.seen.empty()) << "a wait is no command";
  ASSERT_TRUE(respond);
  // The responder posts only when invoked, well after the listener's Invoke has returned.
  respond(R"([{"kind":"veskaro-event","event":"e","payload":1}])");
  ASSERT_EQ(frame.posted.size(), 1U);
  const auto reply = parsed(frame.posted[0]);
  EXPECT_EQ(reply.value("id", 0), 3);
  EXPECT_EQ(reply.value("document", ""), "d1");
  EXPECT_EQ(reply["value"],
            nlohmann::json::parse(R"([{"kind":"veskaro-event","event":"e","payload":1}])"));

  FakeMessageArgs leaving;
  leaving.json = L"{\"id\":4,\"channel\":\"gone\",\"document\":\"d1\"}";
  // The "gone" channel reports the document to gone and still posts a reply, so posted grows to 2.
  EXPECT_EQ(frame.listener->Invoke(&frame, &leaving), S_OK);
  EXPECT_EQ(gone, std::vector<std::string>{"d1"});
  EXPECT_EQ(frame.posted.size(), 2U);
  // The responder is cleared before the listener's last reference is checked to reach zero.
  respond = nullptr;
  EXPECT_TRUE(spy().all_freed_once());
  EXPECT_EQ(frame.listener->Release(), 0U);
}

TEST_F(WebviewEventsTest, FramesThatCannotPostAreNotListenedTo) {
  FakeFrame old_frame;
  old_frame.answers = {&IID_IUnknown, &IID_ICoreWebView2Frame};
  FakeFrameCreatedArgs created;
  created.frame = &old_frame;
  Calls calls;
  EXPECT_EQ(win32::listen_to_frame(&created, answer_with(calls)), S_OK);
  // A frame without Frame2 gets no listener, and the reference taken through get_Frame was
  // returned.
  EXPECT_EQ(old_frame.listener, nullptr);
  EXPECT_EQ(old_frame.references, 1U);

  FakeFrameCreatedArgs no_frame;
  // A created-event with no frame, or no event at all, is accepted without registering anything.
  EXPECT_EQ(win32::listen_to_frame(&no_frame, answer_with(calls)), S_OK);
  EXPECT_EQ(win32::listen_to_frame(nullptr, answer_with(calls)), S_OK);
}

TEST_F(WebviewEventsTest, AnAcceptedDownloadGoesWhereTheHandlerSaysAndItsEndIsReported) {
  const struct {
    const char* name;
    COREWEBVIEW2_DOWNLOAD_STATE end;
    std::optional<std::string> path;
    bool success;
  } cases[] = {
      {"completed", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
       "C:\\Users\\me\\Downloads\\report (1).pdf", true},
      {"interrupted", COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, std::nullopt, false},
  };
  for (const auto& c : cases) {
    FakeOperation operation;
    FakeDownloadArgs args;
    args.operation = &operation;
    Downloads downloads;
    downloads.move_to = "D:\\Saved\\report.pdf";
    // Each case has its own handler, which redirects to move_to; a download handler is present, so
    // start_download reads the operation.
    const CoreFacts facts({}, download_handler(downloads));
    EXPECT_EQ(win32::start_download(&args, "main", facts.observer()), S_OK);
    ASSERT_EQ(downloads.seen.size(), 1U) << c.name;
    const auto* requested = std::get_if<shell::DownloadRequested>(&downloads.seen[0]);
    ASSERT_NE(requested, nullptr) << c.name;
    EXPECT_EQ(requested->url, "https://veskaro.ru/files/report.pdf");
    EXPECT_EQ(requested->destination, "C:\\Users\\me\\Downloads\\report.pdf");
    // The handler's rewrite of the destination is written back through put_ResultFilePath, while
    // the handler itself saw the engine's proposal.
    EXPECT_EQ(args.destination, "D:\\Saved\\report.pdf") << c.name;
    EXPECT_TRUE(args.handled.empty()) << "the web view's own download UI stays";
    EXPECT_TRUE(args.cancelled.empty()) << c.name;
    EXPECT_EQ(operation.references, 1U) << c.name;
    ASSERT_NE(operation.listener, nullptr) << c.name;

    // Still in progress, so no second event is reported. The args passed to Invoke are null
    // because the state is read from the operation itself.
    EXPECT_EQ(operation.listener->Invoke(&operation, nullptr), S_OK);
    EXPECT_EQ(downloads.seen.size(), 1U) << "still in progress: " << c.name;
    operation.state = c.end;
    EXPECT_EQ(operation.listener->Invoke(&operation, nullptr), S_OK);
    ASSERT_EQ(downloads.seen.size(), 2U) << c.name;
    const auto* finished = std::get_if<shell::DownloadFinished>(&downloads.seen[1]);
    ASSERT_NE(finished, nullptr) << c.name;
    EXPECT_EQ(finished->url, "https://veskaro.ru/files/report.pdf") << c.name;
    // Only a completed download reports the engine's result path and success; an interrupted one
    // reports no path and failure.
    EXPECT_EQ(finished->path, c.path) << c.name;
    EXPECT_EQ(finished->success, c.success) << c.name;
    EXPECT_EQ(downloads.labels, (std::vector<std::string>{"main", "main"})) << c.name;
    EXPECT_TRUE(spy().all_freed_once()) << c.name;
    EXPECT_EQ(operation.listener->Release(), 0U) << c.name;
  }
}

TEST_F(WebviewEventsTest, ADownloadIsProposedInTheDownloadsFolderUnderAFreeName) {
  wchar_t temporary[MAX_PATH + 1] = {};
  ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temporary), 0U);
  // The process id in the folder name keeps concurrent test runs apart.
  const std::string folder =
      win32::narrow(temporary) + "veskaro-downloads-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(win32::widen(folder).c_str(), nullptr));
  const std::string taken = folder + "\\report.pdf";
  { std::ofstream(win32::widen(taken).c_str()) << "x"; }
  // (the engine's proposal, what the core is offered)
  const struct {
    const wchar_t* engine;
    std::string offered;
  } cases[] = {
      {L"C:\\Users\\me\\Downloads\\report.pdf", folder + "\\report (1).pdf"},
      {L"C:\\Elsewhere\\notes.txt", folder + "\\notes.txt"},
      {L"C:\\Elsewhere\\\x043e\x0442\x0447\x0451\x0442.pdf",
       folder + "\\\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf"},
      {L"C:\\Elsewhere\\..", folder + "\\download"},
  };
  for (const auto& c : cases) {
    // The file name is kept and placed in the folder, gaining " (1)" when that name is taken, as
    // report.pdf is here. A name of ".." becomes "download". A non-ASCII name comes back as its
    // UTF-8 bytes.
    EXPECT_EQ(win32::proposed_download_path(folder, c.engine), c.offered);
  }
  // An empty folder leaves the engine's path untouched.
  EXPECT_EQ(win32::proposed_download_path("", L"C:\\Elsewhere\\notes.txt"),
            "C:\\Elsewhere\\notes.txt")
      << "without a downloads folder, the engine's own path";
  ::DeleteFileW(win32::widen(taken).c_str());
  ::RemoveDirectoryW(win32::widen(folder).c_str());
}

TEST_F(WebviewEventsTest, ADownloadWhoseAddressOrPathCannotBeReadIsAnErrorNotAnEmptyText) {
  // (which read fails)
  const struct {
    const char* name;
    HRESULT uri;
    HRESULT proposed;
  } cases[] = {
      {"address", E_OUTOFMEMORY, S_OK},
      {"path", S_OK, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    FakeOperation operation;
    operation.uri_result = c.uri;
    FakeDownloadArgs args;
    args.operation = &operation;
    args.proposed_result = c.proposed;
    Downloads downloads;
    const CoreFacts facts({}, download_handler(downloads));
    // The returned HRESULT is the failure of whichever read failed; the address is read first in
    // this expectation.
    EXPECT_EQ(win32::start_download(&args, "main", facts.observer()),
              FAILED(c.uri) ? c.uri : c.proposed)
        << c.name;
    // The download is cancelled, the handler never sees it, and no state listener is left behind.
    EXPECT_EQ(args.cancelled, std::vector<BOOL>{TRUE}) << c.name;
    EXPECT_TRUE(downloads.seen.empty()) << c.name;
    EXPECT_EQ(operation.listener, nullptr) << c.name;
    EXPECT_TRUE(spy().all_freed_once()) << c.name;
  }

  // A completed download whose file the engine cannot name has failed.
  FakeOperation operation;
  FakeDownloadArgs args;
  args.operation = &operation;
  Downloads downloads;
  const CoreFacts facts({}, download_handler(downloads));
  EXPECT_EQ(win32::start_download(&args, "main", facts.observer()), S_OK);
  ASSERT_NE(operation.listener, nullptr);
  // Completed, but the result path cannot be read: the finish is reported as a failure with no
  // path rather than as an empty one.
  operation.state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  operation.path_result = E_FAIL;
  EXPECT_EQ(operation.listener->Invoke(&operation, nullptr), S_OK);
  ASSERT_EQ(downloads.seen.size(), 2U);
  const auto* finished = std::get_if<shell::DownloadFinished>(&downloads.seen[1]);
  ASSERT_NE(finished, nullptr);
  EXPECT_FALSE(finished->success);
  EXPECT_EQ(finished->path, std::nullopt);
  EXPECT_EQ(operation.listener->Release(), 0U);
}

TEST_F(WebviewEventsTest, EveryRegistrationKeptIsRemovedOnceWithItsSourceLetGo) {
  FakeWebview webview;
  Calls calls;
  Downloads downloads;
  const CoreFacts facts({}, download_handler(downloads));
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
  // Shared so the test can inspect and clear the same registrations the web view's handlers add
  // to.
  const auto registrations = std::make_shared<win32::EventRegistrations>();
  win32::connect_webview_events(
      &webview, win32::WebviewEvents{.label = "main",
                                     .facts = facts.observer(),
                                     .answer = answer_with(calls),
                                     .documents = {},
                                     .on_document_committed = {},
                                     .on_process_failed =
                                         [&failures](COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
                                           failures.push_back(kind);
                                         },
                                     .downloads_folder = {},
                                     .registrations = registrations});
  ASSERT_NE(webview.process_failed, nullptr);
  FakeProcessFailedArgs failed;
  EXPECT_EQ(webview.process_failed->Invoke(&webview, &failed), S_OK);
  EXPECT_EQ(failures, std::vector{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED});

  // A download's and a frame's handlers are kept with the web view's own.
  FakeOperation operation;
  FakeDownloadArgs starting;
  starting.operation = &operation;
  EXPECT_EQ(webview.download->Invoke(&webview, &starting), S_OK);
  FakeFrame frame;
  FakeFrameCreatedArgs created;
  created.frame = &frame;
  EXPECT_EQ(webview.frame_created->Invoke(&webview, &created), S_OK);
  // Eight registrations: six on the web view, the operation's state listener and the frame's
  // message listener.
  EXPECT_EQ(registrations->size(), 8U);
  // While registered, each registration holds a reference to its source.
  EXPECT_GT(webview.references, 1U) << "each registration holds its source";

  registrations->remove_all();
  EXPECT_EQ(registrations->size(), 0U);
  // Expected removal order: FrameCreated, DownloadStarting, ProcessFailed, ContentLoading,
  // WebMessageReceived, then NewWindowRequested. Each removal releases the handler the web view
  // kept.
  EXPECT_EQ(webview.removed, (std::vector<std::string>{
                                 "FrameCreated", "DownloadStarting", "ProcessFailed",
                                 "ContentLoading", "WebMessageReceived", "NewWindowRequested"}));
  // The operation's listener is removed with the token keep() gave it, which is always 1.
  EXPECT_EQ(operation.removed, std::vector<std::int64_t>{1});
  EXPECT_EQ(frame.removed, 1);
  EXPECT_EQ(webview.references, 1U);
  EXPECT_EQ(operation.references, 1U);
  EXPECT_EQ(frame.references, 1U);
  // A second remove_all finds nothing left, so no event is removed twice.
  registrations->remove_all();
  EXPECT_EQ(webview.removed.size(), 6U) << "removed once";
  // The operation and frame fakes do not release on removal, so their listeners' last references
  // are returned here.
  EXPECT_EQ(operation.listener->Release(), 0U);
  EXPECT_EQ(frame.listener->Release(), 0U);
  EXPECT_TRUE(spy().all_freed_once());
}

TEST_F(WebviewEventsTest, ARefusedDownloadIsCancelledAndNothingElseIsTouched) {
  FakeOperation operation;
  FakeDownloadArgs args;
  args.operation = &operation;
  Downloads downloads;
  downloads.accept = false;
  const CoreFacts facts({}, download_handler(downloads));
  // A refusal cancels the download and sets no destination, no Handled and no state listener.
  EXPECT_EQ(win32::start_download(&args, "main", facts.observer()), S_OK);
  EXPECT_EQ(args.cancelled, std::vector<BOOL>{TRUE});
  EXPECT_FALSE(args.destination.has_value());
  EXPECT_TRUE(args.handled.empty());
  EXPECT_EQ(operation.listener, nullptr);
  EXPECT_EQ(operation.references, 1U);
  EXPECT_TRUE(spy().all_freed_once());

  // Without a handler the web view downloads as it would on its own.
  FakeDownloadArgs untouched;
  untouched.operation = &operation;
  // An empty observer has no handler, so the operation is never read and nothing is cancelled or
  // handled.
  EXPECT_EQ(win32::start_download(&untouched, "main", shell::detail::WindowObserver{}), S_OK);
  EXPECT_EQ(untouched.operation_reads, 0);
  EXPECT_TRUE(untouched.cancelled.empty());
  EXPECT_TRUE(untouched.handled.empty());
}

TEST_F(WebviewEventsTest, AHandlerThatReplacesTheEventKeepsTheProposedPath) {
  FakeOperation operation;
  FakeDownloadArgs args;
  args.operation = &operation;
  Downloads downloads;
  downloads.replace_with_finished = true;
  const CoreFacts facts({}, download_handler(downloads));
  EXPECT_EQ(win32::start_download(&args, "main", facts.observer()), S_OK);
  // The handler turned the request into a different event, so the engine's proposed path is
  // written back unchanged and the state listener is still registered.
  EXPECT_EQ(args.destination, "C:\\Users\\me\\Downloads\\report.pdf");
  ASSERT_NE(operation.listener, nullptr);
  EXPECT_EQ(operation.listener->Release(), 0U);
}

TEST_F(WebviewEventsTest, EveryEventReachesItsHandlerThroughTheRegistration) {
  FakeWebview webview;
  Calls calls;
  Downloads downloads;
  std::vector<std::string> new_windows;
  int committed = 0;
  const CoreFacts facts(
      [&new_windows](const url::Url& requested) {
        new_windows.emplace_back(requested.href());
        return shell::NewWindowAnswer{shell::NewWindowAllow{}};
      },
      download_handler(downloads));
  win32::connect_webview_events(
      &webview,
      win32::WebviewEvents{
          .label = "main",
          .facts = facts.observer(),
          .answer = answer_with(calls),
          .documents = {},
          .on_document_committed = [&committed](const win32::DocumentCommit&) { ++committed; },
          .on_process_failed = {},
          .downloads_folder = {},
          .registrations = {}});
  // With no registrations object, no handler holds the web view after connecting.
  EXPECT_EQ(webview.references, 1U) << "no handler holds the web view";
  ASSERT_NE(webview.new_window, nullptr);
  ASSERT_NE(webview.message, nullptr);
  ASSERT_NE(webview.loading, nullptr);
  ASSERT_NE(webview.download, nullptr);
  ASSERT_NE(webview.frame_created, nullptr);

  FakeNewWindowArgs opening;
  opening.uri = L"https://veskaro.ru/popup";
  EXPECT_EQ(webview.new_window->Invoke(&webview, &opening), S_OK);
  EXPECT_EQ(opening.handled, std::vector<BOOL>{TRUE});
  EXPECT_EQ(new_windows, std::vector<std::string>{"https://veskaro.ru/popup"});

  // The document's call is answered in the web view that sent it.
  FakeMessageArgs message;
  message.json = L"{\"id\":11,\"command\":\"ping\",\"origin\":\"https://evil.example\"}";
  EXPECT_EQ(webview.message->Invoke(&webview, &message), S_OK);
  ASSERT_EQ(calls.seen.size(), 1U);
  // The default source's path and query are dropped, and the payload's "evil" origin is ignored.
  EXPECT_EQ(calls.seen[0].origin, "https://veskaro.ru");
  ASSERT_EQ(webview.posted.size(), 1U);
  EXPECT_EQ(parsed(webview.posted[0]).value("id", 0), 11);
  FakeMessageArgs senderless;
  // A senderless message posts nothing anywhere.
  EXPECT_EQ(webview.message->Invoke(nullptr, &senderless), S_OK);
  EXPECT_EQ(webview.posted.size(), 1U);

  // One ContentLoading invocation reports one document commit.
  EXPECT_EQ(webview.loading->Invoke(&webview, nullptr), S_OK);
  EXPECT_EQ(committed, 1);

  FakeOperation operation;
  FakeDownloadArgs starting;
  starting.operation = &operation;
  EXPECT_EQ(webview.download->Invoke(&webview, &starting), S_OK);
  EXPECT_EQ(downloads.labels, std::vector<std::string>{"main"});
  ASSERT_NE(operation.listener, nullptr);
  EXPECT_EQ(operation.listener->Release(), 0U);

  // A frame's call goes back to the frame, not to the web view.
  FakeFrame frame;
  FakeFrameCreatedArgs created;
  created.frame = &frame;
  EXPECT_EQ(webview.frame_created->Invoke(&webview, &created), S_OK);
  ASSERT_NE(frame.listener, nullptr);
  FakeMessageArgs from_frame;
  EXPECT_EQ(frame.listener->Invoke(&frame, &from_frame), S_OK);
  EXPECT_EQ(frame.posted.size(), 1U);
  // The frame's reply is posted to the frame; the web view's count stays at its single earlier
  // reply.
  EXPECT_EQ(webview.posted.size(), 1U);
  EXPECT_EQ(frame.listener->Release(), 0U);

  EXPECT_TRUE(spy().all_freed_once());
  EXPECT_EQ(webview.references, 1U);
  // Each handler's last reference was the web view's, so each Release reaches 0.
  EXPECT_EQ(webview.new_window->Release(), 0U) << "the web view's was the last reference";
  EXPECT_EQ(webview.message->Release(), 0U);
  EXPECT_EQ(webview.loading->Release(), 0U);
  EXPECT_EQ(webview.download->Release(), 0U);
  EXPECT_EQ(webview.frame_created->Release(), 0U);
}

TEST_F(WebviewEventsTest, AnOlderRuntimeGetsTheDocumentsHandlersOnly) {
  FakeWebview webview;
  // Without ICoreWebView2_4 the code registers only the document's handlers: new windows, messages
  // and content loading.
  webview.answers = {&IID_IUnknown, &IID_ICoreWebView2};
  Calls calls;
  win32::WebviewEvents events;
  events.answer = answer_with(calls);
  // Default events leave every callback empty apart from answer.
  win32::connect_webview_events(&webview, events);
  EXPECT_EQ(webview.download, nullptr);
  EXPECT_EQ(webview.frame_created, nullptr);
  ASSERT_NE(webview.new_window, nullptr);
  ASSERT_NE(webview.message, nullptr);
  ASSERT_NE(webview.loading, nullptr);
  // Nobody listens for the commit: nothing to tell, nothing fails.
  EXPECT_EQ(webview.loading->Invoke(&webview, nullptr), S_OK);
  EXPECT_EQ(webview.references, 1U);
  EXPECT_EQ(webview.new_window->Release(), 0U);
  EXPECT_EQ(webview.message->Release(), 0U);
  EXPECT_EQ(webview.loading->Release(), 0U);

  // A null web view is accepted and nothing is registered.
  win32::connect_webview_events(nullptr, win32::WebviewEvents{});
}

}  // namespace

#pragma GCC diagnostic pop
