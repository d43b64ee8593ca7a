// A stand-in for the WebView2 loader and runtime, for tests under Wine only (never shipped):
// built as WebView2Loader.dll and put beside a copy of the program, it hands out environment,
// controller and web view objects that implement the SDK's interfaces (generated from its
// header), writes every call it gets as a JSON line, and plays the events a test asks for.
//
// The test chooses, through the environment:
//   VESKARO_STANDIN_LOG                  file (Windows path) the calls are appended to
//   VESKARO_STANDIN_EVENTS               file (Windows path) polled for events, one JSON a line
//   VESKARO_STANDIN_PROFILE              "current" (default) or "oldest": without the later
//                                        ICoreWebView2_N, ICoreWebView2Controller2 and 4, Frame2
//   VESKARO_STANDIN_VERSION              the browser version reported (empty: none installed)
//   VESKARO_STANDIN_ENVIRONMENT_RESULT   HRESULT the environment completes with (default S_OK)
//   VESKARO_STANDIN_ENVIRONMENT_DELAY_MS how late it completes
//   VESKARO_STANDIN_CONTROLLER_RESULT    HRESULT the controller completes with
//   VESKARO_STANDIN_CONTROLLER_DELAY_MS  how late it completes
// and, while the program runs, that every later environment or controller fails (event
// "fail_creation"), as a runtime removed or broken under a running program would.
// Revealing a file in its folder (SHOpenFolderAndSelectItems) is recorded in place of opening
// the system's file manager.
// Completions and events run on the thread that created the environment, from its messages
// (events through the controller's window once it exists), as the runtime does.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {
// Declared ahead of the stubs header so that the macro below can name it there; its body records
// an "unimplemented" entry with the interface and method it is given.
void stub_called(const char* owner, const char* method);
}  // namespace standin

// Defined before the include so that the included header can expand it to reach stub_called.
#define VESKARO_STUB_CALLED(owner, method) ::standin::stub_called(owner, method)
#include "webview2_standin_stubs.hpp"

// COM interfaces have no virtual destructor by design; these objects end through Release.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace standin {

namespace {

using nlohmann::json;

// --- text --------------------------------------------------------------------------------------

std::string narrow(LPCWSTR text) {
  // A null text becomes an empty string, so callers may pass any pointer the program hands in.
  if (text == nullptr) {
    return {};
  }
  // With a length of -1 the input is read up to its terminator, and the returned size counts that
  // terminator.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // A size of 1 means only the terminator (empty input) and 0 means the conversion failed; both
  // give an empty string rather than a buffer of one null.
  if (size <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  // Drops the terminator that the size counted: L"abc" gives a size of 4, a four-byte buffer, then
  // a string of length 3.
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

json text_or_null(LPCWSTR text) {
  // Keeps null and empty apart in the log: a null pointer becomes JSON null, while L"" becomes "".
  return text == nullptr ? json() : json(narrow(text));
}

std::wstring widen(const std::string& text) {
  // Returns early because a zero length would make MultiByteToWideChar fail rather than report a
  // size of 0.
  if (text.empty()) {
    return {};
  }
  // The explicit length means no terminator is counted, so the size is exactly the number of wide
  // characters and no trim is needed.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// A copy the caller frees with CoTaskMemFree, as the SDK's getters hand out.
LPWSTR task_text(const std::string& text) {
  // Conversion happens before the allocation, so the buffer can be sized from the converted text.
  const std::wstring wide = widen(text);
  // One extra character holds the terminator, so an empty text still yields a valid one-character
  // L"" buffer. Allocation failure returns null to the caller.
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) {
    wide.copy(copy, wide.size());
    copy[wide.size()] = L'\0';
  }
  return copy;
}

std::string environment_text(const wchar_t* name, const std::string& fallback = {}) {
  // The buffer size bounds the values this reader accepts; longer values fall back as described
  // below.
  wchar_t buffer[4096];
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 4096);
  // A result of 0 means the variable could not be read. A result of 4096 or more is the size the
  // value would need, so a value of 4096 characters or more yields the fallback instead of a
  // truncated string.
  if (length == 0 || length >= 4096) {
    return fallback;
  }
  return narrow(buffer);
}

bool environment_has(const wchar_t* name) {
  // With no buffer the call returns only the size the value needs, terminator included, so any set
  // variable gives a nonzero result.
  return ::GetEnvironmentVariableW(name, nullptr, 0) != 0;
}

std::string hresult_text(HRESULT result) {
  char text[16];
  // Always eight upper-case hex digits after 0x, so S_OK is written as 0x00000000 and negative
  // HRESULTs print as their unsigned bit pattern.
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

json rect_json(const RECT& rect) {
  // Written as the array [left, top, right, bottom].
  return {rect.left, rect.top, rect.right, rect.bottom};
}

std::string guid_text(REFIID iid) {
  // 64 characters leave ample room for the 38 characters and terminator of the braced GUID form
  // that StringFromGUID2 writes.
  wchar_t text[64] = {};
  ::StringFromGUID2(iid, text, 64);
  return narrow(text);
}

// --- the record of calls -----------------------------------------------------------------------

class CallLog {
 public:
  // Opened once, at the first record. With no log path the handle stays invalid and every write is
  // silently dropped.
  CallLog() {
    const std::wstring path = widen(environment_text(L"VESKARO_STANDIN_LOG"));
    if (!path.empty()) {
      // FILE_APPEND_DATA makes each WriteFile land at the current end. OPEN_ALWAYS creates the
      // file if it is missing, and the share flags let the test read, or another writer append,
      // while this process holds it.
      file_ = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  // Not copyable, because a copy would close the same handle twice.
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  ~CallLog() {
    if (file_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file_);
    }
  }

  void write(const json& entry) {
    // Does nothing when no log file could be opened.
    if (file_ == INVALID_HANDLE_VALUE) {
      return;
    }
    // The dump is compact, with no indentation, so each entry is exactly one line. The replace
    // handler substitutes invalid UTF-8 from the program rather than throwing inside a COM call.
    const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    DWORD written = 0;
    ::WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

CallLog& call_log() {
  // A function-local static, so the log file is opened on first use rather than at DLL load.
  static CallLog log;
  return log;
}

void record(const std::string& call, json fields = json::object()) {
  // The call name is stored under the "call" key, replacing any field of that name that a caller
  // passed.
  fields["call"] = call;
  call_log().write(fields);
}

// --- what the test chose -------------------------------------------------------------------------

HRESULT result_from(const wchar_t* name) {
  // An unset variable means success.
  const std::string text = environment_text(name);
  // Base 0 accepts 0x-prefixed hex as well as decimal, so "0x80004005" and its decimal form give
  // the same HRESULT. The unsigned value is reinterpreted bit for bit as an HRESULT.
  return text.empty() ? S_OK : static_cast<HRESULT>(std::strtoul(text.c_str(), nullptr, 0));
}

DWORD delay_from(const wchar_t* name) {
  // Parsed as decimal milliseconds. Unset or empty gives 0, which post_after treats as "post now".
  const std::string text = environment_text(name);
  return text.empty() ? 0 : static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

bool oldest_profile() {
  // Read once and cached for the life of the process, so changing the variable later has no
  // effect. Only the exact text "oldest" selects the reduced profile.
  static const bool oldest = environment_text(L"VESKARO_STANDIN_PROFILE") == "oldest";
  return oldest;
}

// --- the UI thread's messages -------------------------------------------------------------------

constexpr UINT RUN_TASK = WM_APP + 0x5A;
// Delayed tasks take timer ids from 100 upward, so they never collide with this repeating poll
// timer.
constexpr UINT_PTR POLL_TIMER = 1;
// The event file is read again on every tick of this period.
constexpr UINT POLL_MILLISECONDS = 30;
// Used for both the message-only dispatcher and the controller's child window, so both share
// runtime_procedure.
constexpr std::wstring_view WINDOW_CLASS = L"veskaro-standin-runtime";

// The process-wide state shared by the dispatcher, the controller and the event player.
struct Runtime {
  HWND dispatcher = nullptr;  // message-only, made with the environment
  HWND view = nullptr;        // the controller's child window
  HWND parent = nullptr;      // the window the program gave the controller
  // One-shot tasks waiting on timers of the dispatcher, keyed by timer id and removed when they
  // fire.
  std::map<UINT_PTR, std::function<void()>> later;
  // Incremented for each delayed task and never reused.
  UINT_PTR next_timer = 100;
  // Empty when the test gave no events file, in which case the poll timer is never started.
  std::wstring events_path;
  // Byte offset just past the last complete line already played. It only ever advances over whole
  // lines.
  std::uint64_t events_read = 0;
  // Set by the test while the program runs: what fails from then on ("environment",
  // "controller"), with its HRESULT, returned by the call itself or given to its completion.
  struct Failure {
    // The HRESULT the creation fails with, given either by the call or by its completion as
    // at_once decides.
    HRESULT result = S_OK;
    // True makes the create call return the HRESULT itself, with no completion posted. False lets
    // the call return S_OK and passes the HRESULT to the completion handler.
    bool at_once = false;
  };
  // Keyed by "environment" or "controller". An entry is set by fail_creation and never cleared, so
  // it outlasts every later creation.
  std::map<std::string, Failure> failing;
};

Runtime& runtime() {
  // A function-local static, so it is built on first use from whichever thread first gets here.
  static Runtime state;
  return state;
}

// How a creation of `what` ends: as the test made it fail while the program ran, or as the
// setting chosen at start says.
Runtime::Failure creation_outcome(const std::string& what, const wchar_t* setting) {
  // A failure set while the program runs takes precedence over the setting chosen at start.
  const auto& failing = runtime().failing;
  if (const auto found = failing.find(what); found != failing.end()) {
    return found->second;
  }
  // The start setting can only ever fail through the completion, never at once. An unset setting
  // gives S_OK.
  return Runtime::Failure{result_from(setting), false};
}

// Declared early because the window procedure calls it on every tick of the poll timer.
void poll_events();

LRESULT CALLBACK runtime_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Tasks from post arrive here on whichever window was the event target when they were posted.
  if (message == RUN_TASK) {
    // Takes back ownership of the heap box that post allocated, so the task is deleted after it
    // runs.
    const std::unique_ptr<std::function<void()>> task(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_TIMER) {
    // The poll timer repeats and is never killed here.
    if (wparam == POLL_TIMER) {
      poll_events();
      return 0;
    }
    ::KillTimer(window, wparam);
    // Every other timer is a one-shot delayed task, so it was killed just above before its task
    // runs; otherwise it would fire again.
    auto& later = runtime().later;
    if (const auto found = later.find(wparam); found != later.end()) {
      // The task is moved out and its entry erased before it runs, so a task that schedules
      // further delayed tasks changes the map without touching this entry.
      auto task = std::move(found->second);
      later.erase(found);
      task();
    }
    return 0;
  }
  // All other messages, including those of the child view, take the default handling.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void register_window_class() {
  // Zero-initialised, so background brush, icon and menu are all left unset and the view window
  // paints nothing of its own.
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &runtime_procedure;
  // The class is registered under the program's module handle, and both windows are created with
  // that same handle, so lookups by class name match.
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // The view comes from a string literal, so its data is null-terminated as RegisterClassExW
  // requires.
  window_class.lpszClassName = WINDOW_CLASS.data();
  ::RegisterClassExW(&window_class);  // fails harmlessly once registered
}

// Each time a top-level window of the program's thread is shown: where and how, as the user sees
// it at that moment (a restored place must be there before the first of these).
LRESULT CALLBACK watch_shown_windows(int code, WPARAM wparam, LPARAM lparam) {
  // A WH_CALLWNDPROCRET hook receives the sent message after the window procedure has handled it,
  // so the geometry read here is what the program has already applied.
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  // Only WM_WINDOWPOSCHANGED messages that carry SWP_SHOWWINDOW, for windows whose parent is the
  // desktop, are recorded; moves, resizes and child windows are not.
  if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_SHOWWINDOW) != 0 &&
      ::GetAncestor(sent->hwnd, GA_PARENT) == ::GetDesktopWindow()) {
    // The outer rectangle is in screen coordinates. The client rectangle always starts at 0,0, so
    // its right and bottom are the client width and height.
    RECT outer{};
    RECT client{};
    ::GetWindowRect(sent->hwnd, &outer);
    ::GetClientRect(sent->hwnd, &client);
    record("window_shown", {{"outer", rect_json(outer)},
                            {"client_size", {client.right, client.bottom}},
                            {"maximized", ::IsZoomed(sent->hwnd) != FALSE}});
  }
  // Always passes the message on so that other hooks on the thread still run. The hook handle
  // argument is ignored by the system.
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// The program's reveal of a finished download, recorded instead of opening a file manager.
HRESULT WINAPI record_reveal(PCIDLIST_ABSOLUTE item, UINT count, PCUITEMID_CHILD_ARRAY /*items*/,
                             DWORD /*flags*/) {
  // A path that cannot be resolved, or a null ID list, is logged as JSON null.
  wchar_t path[MAX_PATH] = {};
  // SHGetPathFromIDListW fails for items outside the file system, which then count as unnamed.
  const bool named = item != nullptr && ::SHGetPathFromIDListW(item, path) != FALSE;
  // Only the folder's path and the number of child items are recorded; the child items and flags
  // are ignored.
  record("SHOpenFolderAndSelectItems",
         {{"path", named ? json(narrow(path)) : json()}, {"count", count}});
  // Always reports success, so the program carries on as if the file manager had opened.
  return S_OK;
}

// Points the program's import of `function` from `library` at `replacement`.
void replace_import(const char* library, const char* function, void* replacement) {
  // The program's module handle is its load address, and every RVA in the headers is added to it.
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A program with no import directory has nothing to patch.
  if (imports.VirtualAddress == 0) {
    return;
  }
  // The descriptor table ends with an entry whose Name is 0.
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    // Library names are compared case-insensitively. A descriptor without name thunks cannot be
    // matched by function name and is skipped.
    if (_stricmp(reinterpret_cast<const char*>(base + module->Name), library) != 0 ||
        module->OriginalFirstThunk == 0) {
      continue;
    }
    // The name thunks and the bound address slots run in parallel, so the same step through both
    // keeps each name paired with its slot.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // Ordinal imports carry no name and are skipped.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) {
        continue;
      }
      // The import address table may be read-only, so the slot is made writable for the write and
      // its old protection is restored afterwards.
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                       &protection);
      // Only calls that go through this executable's own import table are redirected; other
      // modules and GetProcAddress lookups still reach shell32.
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
      // A log without this entry means the program does not import the function by name from that
      // library.
      record("import_replaced", {{"library", library}, {"function", function}});
    }
  }
}

void start_dispatcher() {
  // The dispatcher's handle marks that setup is done, so a second environment request from the
  // program repeats none of it.
  auto& state = runtime();
  if (state.dispatcher != nullptr) {
    return;
  }
  // Patched before any completion can run, so a reveal made from a handler is already caught.
  replace_import("shell32.dll", "SHOpenFolderAndSelectItems",
                 reinterpret_cast<void*>(&record_reveal));
  ::SetWindowsHookExW(WH_CALLWNDPROCRET, &watch_shown_windows, nullptr, ::GetCurrentThreadId());
  register_window_class();
  // A message-only window: it is never shown, and exists only to receive posted tasks and timers
  // on this thread, which therefore must pump messages.
  state.dispatcher = ::CreateWindowExW(0, WINDOW_CLASS.data(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // The events path is read once here, so events can only be played after the first environment
  // request.
  state.events_path = widen(environment_text(L"VESKARO_STANDIN_EVENTS"));
  // Without an events file no timer is set and poll_events never runs.
  if (!state.events_path.empty()) {
    ::SetTimer(state.dispatcher, POLL_TIMER, POLL_MILLISECONDS, nullptr);
  }
}

// Events go through the controller's window once there is one.
HWND event_target() {
  // IsWindow covers a view that was destroyed without going through Close, for example together
  // with its parent; tasks then fall back to the dispatcher.
  const auto& state = runtime();
  return state.view != nullptr && ::IsWindow(state.view) != FALSE ? state.view : state.dispatcher;
}

void post(std::function<void()> task) {
  // The task is boxed on the heap so that a pointer to it fits in LPARAM; runtime_procedure takes
  // ownership when the message arrives.
  auto* boxed = new std::function<void()>(std::move(task));
  // Posting fails when there is no target window yet or it has gone; the box is then freed here
  // and the task is silently dropped.
  if (::PostMessageW(event_target(), RUN_TASK, 0, reinterpret_cast<LPARAM>(boxed)) == FALSE) {
    delete boxed;
  }
}

void post_after(DWORD milliseconds, std::function<void()> task) {
  // No delay means an ordinary post, which goes to the current event target.
  if (milliseconds == 0) {
    post(std::move(task));
    return;
  }
  auto& state = runtime();
  // Delayed tasks always fire on the dispatcher's timers, not on the view, so they survive the
  // view's destruction.
  const UINT_PTR id = state.next_timer++;
  state.later.emplace(id, std::move(task));
  ::SetTimer(state.dispatcher, id, milliseconds, nullptr);
}

// --- COM objects --------------------------------------------------------------------------------

template <class Interface>
class Object : public Interface {
 public:
  // Every object here starts with one reference, owned by whoever called new.
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // Answers IUnknown with this object itself and leaves every other interface to find. A
  // successful query adds a reference for the caller, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // A null out pointer is refused before anything is recorded.
    if (object == nullptr) {
      return E_POINTER;
    }
    *object = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : find(iid);
    // Every query is recorded with whether it was answered, so a test can see which SDK interfaces
    // the program probed in the chosen profile.
    record("QueryInterface",
           {{"object", name()}, {"iid", guid_text(iid)}, {"answered", *object != nullptr}});
    if (*object == nullptr) {
      return E_NOINTERFACE;
    }
    this->AddRef();
    return S_OK;
  }
  // A plain increment rather than an interlocked one, matching the use of these objects from one
  // thread only.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The destructor is virtual in Object, so deleting through this base runs the derived class's
  // destructor and its Ref and Handlers members.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    // The count was copied into a local before the delete, so returning it reads no freed memory.
    return left;
  }

 protected:
  // The interfaces this object answers besides IUnknown.
  virtual void* find(REFIID iid) = 0;
  // The label under which QueryInterface calls are recorded.
  [[nodiscard]] virtual const char* name() const = 0;

 private:
  // Starts at 1 so that a new object already holds its creator's reference; Ref::adopt takes that
  // reference over without another AddRef.
  ULONG references_ = 1;
};

// Holds one reference; the objects here are single-threaded.
template <class T>
class Ref {
 public:
  // An empty Ref holds nothing and releases nothing.
  Ref() = default;
  // Takes over a reference the caller already owns, as for freshly created objects, without
  // calling AddRef.
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own, for pointers only borrowed from the program, such as handlers
  // passed into calls.
  static Ref share(T* object) {
    if (object != nullptr) {
      object->AddRef();
    }
    return adopt(object);
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_ != nullptr) {
      object_->AddRef();
    }
  }
  // The source is left empty, so only one of the two Refs will release the object.
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Copy and swap: the new object is referenced before the old one is released by the copy's
  // destructor, so assigning a Ref to itself keeps the object alive.
  Ref& operator=(const Ref& other) {
    Ref copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  // The old object moves into the source, which releases it when it goes away.
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) {
      object_->Release();
    }
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // A new reference for an out parameter.
  template <class Out>
  HRESULT hand_out(Out** out) const {
    // With no object held, *out is set to null and the result is still S_OK.
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = object_;
    if (object_ != nullptr) {
      object_->AddRef();
    }
    return S_OK;
  }

 private:
  T* object_ = nullptr;
};

// One counter for the whole process, starting at 1, so every token handed out by any event of any
// object is unique and none is 0.
std::int64_t next_token() {
  static std::int64_t token = 0;
  return ++token;
}

// The handlers of one event, in the order they were added.
template <class Handler>
class Handlers {
 public:
  // The event name labels every add, remove, raise and handler result in the log.
  explicit Handlers(std::string event) : event_(std::move(event)) {}

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    // A null handler or token pointer is recorded with E_POINTER and nothing is added.
    if (handler == nullptr || token == nullptr) {
      record("add_handler", {{"event", event_}, {"result", hresult_text(E_POINTER)}});
      return E_POINTER;
    }
    token->value = next_token();
    // The handler is held with a reference of its own until it is removed or this list is
    // destroyed.
    entries_.emplace_back(token->value, Ref<Handler>::share(handler));
    record("add_handler", {{"event", event_}, {"token", token->value}});
    return S_OK;
  }

  HRESULT remove(EventRegistrationToken token) {
    // An unknown or already removed token still returns S_OK; the log's "found" field shows
    // whether anything was removed.
    bool found = false;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->first == token.value) {
        entries_.erase(entry);
        found = true;
        break;
      }
    }
    record("remove_handler", {{"event", event_}, {"token", token.value}, {"found", found}});
    return S_OK;
  }

  // Calls each handler as it stands now; one may add or remove others meanwhile.
  template <class... Arguments>
  void invoke(Arguments... arguments) {
    // The copy holds its own references, so handlers added during this raise are not called now,
    // while those removed during it still run once and stay alive until it ends.
    const auto current = entries_;
    record("raise", {{"event", event_}, {"handlers", current.size()}});
    for (const auto& entry : current) {
      // The same arguments go to every handler, in the order they were added. A failing handler
      // does not stop the rest; each result is only logged.
      const HRESULT result = entry.second->Invoke(arguments...);
      record("handler_returned", {{"event", event_}, {"result", hresult_text(result)}});
    }
  }

 private:
  std::string event_;
  std::vector<std::pair<std::int64_t, Ref<Handler>>> entries_;
};

// --- event arguments
// ------------------------------------------------------------------------------

class NavigationStartingArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  // Built by WebView::navigate, which reads cancelled after all handlers have run.
  NavigationStartingArgs(std::string uri, bool user_initiated, std::uint64_t id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id) {}
  // Each call hands out a fresh copy that the caller must free, so repeated calls never share a
  // buffer.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  // Navigations played here are never redirects.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    // Handlers can set or clear the flag; only its final value after the last handler decides the
    // outcome.
    record("NavigationStartingEventArgs.put_Cancel", {{"value", value != FALSE}});
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  [[nodiscard]] bool cancelled() const { return cancel_; }

 private:
  // Answers only its own interface. The same pattern holds for each event-argument class below.
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "NavigationStartingEventArgs"; }
  std::string uri_;
  bool user_initiated_;
  std::uint64_t id_;
  bool cancel_ = false;
};

class ContentLoadingArgs final : public Object<StubICoreWebView2ContentLoadingEventArgs> {
 public:
  // error_page is true exactly when the navigation failed, so the handlers see the engine's error
  // page being committed.
  ContentLoadingArgs(std::uint64_t id, bool error_page) : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = error_page_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2ContentLoadingEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "ContentLoadingEventArgs"; }
  std::uint64_t id_;
  bool error_page_;
};

class NavigationCompletedArgs final : public Object<StubICoreWebView2NavigationCompletedEventArgs> {
 public:
  // Only WebView::complete_navigation builds these, after ContentLoading or after a cancel.
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, std::uint64_t id)
      : success_(success), status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationCompletedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "NavigationCompletedEventArgs"; }
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  std::uint64_t id_;
};

class WebMessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The message is the JSON text from the event file, handed out as is by get_WebMessageAsJson.
  WebMessageArgs(std::string source, std::string message)
      : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = task_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* message) override {
    *message = task_text(message_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    // Parsing without exceptions yields a discarded value on bad input, so malformed text falls
    // into the non-string case below.
    const auto parsed = json::parse(message_, nullptr, false);
    // Only a JSON string gives text: "\"hi\"" gives hi, while 42, {} or malformed text return
    // E_INVALIDARG with a null out pointer.
    if (!parsed.is_string()) {
      *message = nullptr;
      return E_INVALIDARG;
    }
    *message = task_text(parsed.get<std::string>());
    return S_OK;
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "WebMessageReceivedEventArgs"; }
  std::string source_;
  std::string message_;
};

class NewWindowArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // Built by WebView::request_new_window, which logs handled after all handlers have run.
  NewWindowArgs(std::string uri, bool user_initiated)
      : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    record("NewWindowRequestedEventArgs.put_Handled", {{"value", value != FALSE}});
    handled_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  // A window supplied by the program is only noted as given; nothing is done with it.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    record("NewWindowRequestedEventArgs.put_NewWindow", {{"given", window != nullptr}});
    return S_OK;
  }
  [[nodiscard]] bool handled() const { return handled_; }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2NewWindowRequestedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "NewWindowRequestedEventArgs"; }
  std::string uri_;
  bool user_initiated_;
  bool handled_ = false;
};

class PermissionArgs final : public Object<StubICoreWebView2PermissionRequestedEventArgs> {
 public:
  // The state starts at DEFAULT; whatever the handlers leave in it is logged as the request's
  // outcome.
  PermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
      : uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    record("PermissionRequestedEventArgs.put_State", {{"value", static_cast<int>(state)}});
    state_ = state;
    return S_OK;
  }
  [[nodiscard]] COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2PermissionRequestedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "PermissionRequestedEventArgs"; }
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  bool user_initiated_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class ProcessFailedArgs final : public Object<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  // The kind is the raw enum value from the event, which defaults to 0.
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "ProcessFailedEventArgs"; }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// --- downloads
// ------------------------------------------------------------------------------------

class Download final : public Object<StubICoreWebView2DownloadOperation> {
 public:
  // The index is this download's position in WebView::downloads_, which events use to find it
  // again.
  Download(int index, std::string uri, std::string path, std::int64_t total)
      : index_(index), uri_(std::move(uri)), path_(std::move(path)), total_(total) {}
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return state_changed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    return state_changed_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE
  add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return bytes_changed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
    return bytes_changed_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) override {
    *total = total_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* received) override {
    *received = received_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    *path = task_text(path_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  // Only the state changes: no StateChanged is raised and no file is written, and a later
  // download_end can still change the state again.
  HRESULT STDMETHODCALLTYPE Cancel() override {
    record("DownloadOperation.Cancel", {{"download", index_}});
    state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    return S_OK;
  }

  // Set after DownloadStarting, so the file is written where the handlers finally left the path.
  void set_path(std::string path) { path_ = std::move(path); }
  // The count is stored before handlers run, so get_BytesReceived inside them already reads the
  // new value.
  void progress(std::int64_t received) {
    received_ = received;
    // The sender is this operation and the argument pointer is null.
    bytes_changed_.invoke(static_cast<ICoreWebView2DownloadOperation*>(this),
                          static_cast<IUnknown*>(nullptr));
  }
  // A completed download's file is written before StateChanged is raised, so handlers can already
  // find it on disk.
  void finish(COREWEBVIEW2_DOWNLOAD_STATE state) {
    state_ = state;
    // Interrupted downloads leave no file behind.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
      write_file();
    }
    state_changed_.invoke(static_cast<ICoreWebView2DownloadOperation*>(this),
                          static_cast<IUnknown*>(nullptr));
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2DownloadOperation) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "DownloadOperation"; }
  // The downloaded bytes land where the program said, as the engine's do.
  void write_file() const {
    // CREATE_NEW never overwrites: if the file already exists nothing is written and the log shows
    // written false.
    HANDLE file = ::CreateFileW(widen(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    record("download_written",
           {{"download", index_}, {"path", path_}, {"written", file != INVALID_HANDLE_VALUE}});
    if (file != INVALID_HANDLE_VALUE) {
      // The file holds one 'x' for each byte last reported: progress of 5 followed by completion
      // gives the five bytes xxxxx.
      const std::string bytes(static_cast<std::size_t>(received_), 'x');
      DWORD written = 0;
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      ::CloseHandle(file);
    }
  }
  int index_;
  std::string uri_;
  std::string path_;
  std::int64_t total_;
  std::int64_t received_ = 0;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  Handlers<ICoreWebView2StateChangedEventHandler> state_changed_{"DownloadStateChanged"};
  Handlers<ICoreWebView2BytesReceivedChangedEventHandler> bytes_changed_{"BytesReceivedChanged"};
};

class DownloadStartingArgs final : public Object<StubICoreWebView2DownloadStartingEventArgs> {
 public:
  // Holds a reference to the download, so get_DownloadOperation can hand out the same object the
  // WebView keeps.
  DownloadStartingArgs(Ref<Download> download, std::string path)
      : download_(std::move(download)), path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    return download_.hand_out(out);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    record("DownloadStartingEventArgs.put_Cancel", {{"value", value != FALSE}});
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    *path = task_text(path_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    // A null path is logged as null and becomes an empty path.
    record("DownloadStartingEventArgs.put_ResultFilePath", {{"path", text_or_null(path)}});
    path_ = narrow(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    record("DownloadStartingEventArgs.put_Handled", {{"value", value != FALSE}});
    handled_ = value != FALSE;
    return S_OK;
  }
  [[nodiscard]] bool cancelled() const { return cancel_; }
  [[nodiscard]] bool handled() const { return handled_; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2DownloadStartingEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "DownloadStartingEventArgs"; }
  Ref<Download> download_;
  std::string path_;
  bool cancel_ = false;
  bool handled_ = false;
};

// --- frames
// ---------------------------------------------------------------------------------------

class Frame final : public Object<StubICoreWebView2Frame2> {
 public:
  // The index is the frame's position in WebView::frames_, which frame_message events use.
  Frame(int index, std::string frame_name) : index_(index), name_(std::move(frame_name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = task_text(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    record("Frame.PostWebMessageAsJson", {{"frame", index_}, {"json", text_or_null(message)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    record("Frame.PostWebMessageAsString", {{"frame", index_}, {"text", text_or_null(message)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return messages_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return messages_.remove(token);
  }

  // Raised with this frame as the sender and arguments of the same type as the web view's own
  // messages; the source and message come straight from the event file.
  void receive(const std::string& source, const std::string& message) {
    const auto args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(source, message));
    messages_.invoke(static_cast<ICoreWebView2Frame*>(this),
                     static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
  }

 private:
  void* find(REFIID iid) override {
    // ICoreWebView2Frame is always answered; Frame2 only in the current profile, so in the oldest
    // profile the program sees only the base frame interface.
    if (IsEqualIID(iid, IID_ICoreWebView2Frame)) {
      return static_cast<ICoreWebView2Frame*>(this);
    }
    if (!oldest_profile() && IsEqualIID(iid, IID_ICoreWebView2Frame2)) {
      return static_cast<ICoreWebView2Frame2*>(this);
    }
    return nullptr;
  }
  [[nodiscard]] const char* name() const override { return "Frame"; }
  int index_;
  std::string name_;
  Handlers<ICoreWebView2FrameWebMessageReceivedEventHandler> messages_{"FrameWebMessageReceived"};
};

class FrameCreatedArgs final : public Object<StubICoreWebView2FrameCreatedEventArgs> {
 public:
  // Holds a reference to the frame, so a handler can fetch it with get_Frame while the event is
  // raised.
  explicit FrameCreatedArgs(Ref<Frame> frame) : frame_(std::move(frame)) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override {
    return frame_.hand_out(out);
  }

 private:
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2FrameCreatedEventArgs) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "FrameCreatedEventArgs"; }
  Ref<Frame> frame_;
};

// --- settings
// -------------------------------------------------------------------------------------

#define STANDIN_SETTING(Name)                                   \
 public:                                                        \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {  \
    *value = Name##_ ? TRUE : FALSE;                            \
    return S_OK;                                                \
  }                                                             \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {   \
    record("Settings.put_" #Name, {{"value", value != FALSE}}); \
    Name##_ = value != FALSE;                                   \
    return S_OK;                                                \
  }                                                             \
                                                                \
 private:                                                       \
  bool Name##_ = true;

// Each setting starts true, its getter reads the member, and its setter records the call before
// storing the value. The macro leaves the section private after each pair, which is why find and
// name follow a private label.
class Settings final : public Object<StubICoreWebView2Settings> {
  STANDIN_SETTING(IsScriptEnabled)
  STANDIN_SETTING(IsWebMessageEnabled)
  STANDIN_SETTING(AreDefaultScriptDialogsEnabled)
  STANDIN_SETTING(IsStatusBarEnabled)
  STANDIN_SETTING(AreDevToolsEnabled)
  STANDIN_SETTING(AreDefaultContextMenusEnabled)
  STANDIN_SETTING(AreHostObjectsAllowed)
  STANDIN_SETTING(IsZoomControlEnabled)
  STANDIN_SETTING(IsBuiltInErrorPageEnabled)

 private:
  // Only the base settings interface is answered, in either profile.
  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2Settings) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "Settings"; }
};

#undef STANDIN_SETTING

// --- the web view
// ---------------------------------------------------------------------------------

// The handler type's name follows from the event's.
#define STANDIN_EVENT(Event, member)                                                 \
  HRESULT STDMETHODCALLTYPE add_##Event(ICoreWebView2##Event##EventHandler* handler, \
                                        EventRegistrationToken* token) override {    \
    return (member).add(handler, token);                                             \
  }                                                                                  \
  HRESULT STDMETHODCALLTYPE remove_##Event(EventRegistrationToken token) override {  \
    return (member).remove(token);                                                   \
  }

// Implements up to ICoreWebView2_4, but find decides which of those interfaces the program can
// reach.
class WebView final : public Object<StubICoreWebView2_4> {
 public:
  // The same Settings object is handed out each time, so values the program sets persist for the
  // life of the view.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    record("ICoreWebView2.get_Settings");
    return settings_.hand_out(out);
  }
  // Starts as about:blank and changes only when a played navigation gets past NavigationStarting
  // without being cancelled.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = task_text(source_);
    return S_OK;
  }
  // Only recorded: no events follow and the source does not change. Navigations are driven by the
  // test's "navigation" events.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record("ICoreWebView2.Navigate", {{"uri", text_or_null(uri)}});
    return uri == nullptr ? E_INVALIDARG : S_OK;
  }
  // The document comes later, as from the runtime: a navigation of its own to about:blank.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    // A null document is refused before anything is posted.
    record("ICoreWebView2.NavigateToString", {{"html", text_or_null(html)}});
    if (html == nullptr) {
      return E_INVALIDARG;
    }
    // The Ref keeps the view alive until the posted task runs, even if the program releases it in
    // between. The screen_committed entry is written only after NavigationCompleted has been
    // raised.
    post([held = Ref<WebView>::share(this)] {
      held->navigate("about:blank", false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
      record("screen_committed");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Ids are counted per view, from 1, as decimal strings, so the first script added gets "1".
    const std::string id = std::to_string(++scripts_);
    record("ICoreWebView2.AddScriptToExecuteOnDocumentCreated",
           {{"script", text_or_null(script)}, {"id", id}, {"completion", handler != nullptr}});
    // Without a completion handler the script is still recorded and counted, so the id counter
    // advances anyway.
    if (handler != nullptr) {
      // The id is captured by value and widened only when the task runs, so the string passed to
      // Invoke stays valid for the whole call.
      post([held = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(
                handler),
            id] { held->Invoke(S_OK, widen(id).c_str()); });
    }
    return S_OK;
  }
  // Only recorded; no list of scripts is kept, so the id is not checked.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    record("ICoreWebView2.RemoveScriptToExecuteOnDocumentCreated", {{"id", text_or_null(id)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    record("ICoreWebView2.ExecuteScript", {{"script", text_or_null(script)}});
    // The completion reports success with the JSON result null, whatever the script was.
    if (handler != nullptr) {
      post([held = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler)] {
        held->Invoke(S_OK, L"null");
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    record("ICoreWebView2.PostWebMessageAsJson", {{"json", text_or_null(message)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    record("ICoreWebView2.PostWebMessageAsString", {{"text", text_or_null(message)}});
    return S_OK;
  }
  // Only recorded: no navigation events follow.
  HRESULT STDMETHODCALLTYPE Reload() override {
    record("ICoreWebView2.Reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    record("ICoreWebView2.OpenDevToolsWindow");
    return S_OK;
  }

  // Each line expands to the add and remove methods for that event, and routes them to the
  // matching Handlers member.
  STANDIN_EVENT(NavigationStarting, navigation_starting_)
  STANDIN_EVENT(ContentLoading, content_loading_)
  STANDIN_EVENT(NavigationCompleted, navigation_completed_)
  STANDIN_EVENT(WebMessageReceived, web_message_)
  STANDIN_EVENT(NewWindowRequested, new_window_)
  STANDIN_EVENT(PermissionRequested, permission_)
  STANDIN_EVENT(ProcessFailed, process_failed_)
  STANDIN_EVENT(FrameCreated, frame_created_)
  STANDIN_EVENT(DownloadStarting, download_starting_)

  // --- events the test plays -------------------------------------------------------------------
  // A failed navigation (any status but UNKNOWN) commits the engine's error page, then completes
  // with its status.
  void navigate(const std::string& uri, bool user_initiated, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // Only UNKNOWN counts as success. CANNOT_CONNECT, for example, commits an error page and then
    // completes with IsSuccess false and that status.
    const bool success = status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    // Ids are counted per view from 1, and the starting, loading and completed arguments of one
    // navigation all share the same id.
    const std::uint64_t id = ++navigations_;
    const auto starting =
        Ref<NavigationStartingArgs>::adopt(new NavigationStartingArgs(uri, user_initiated, id));
    navigation_starting_.invoke(
        self(), static_cast<ICoreWebView2NavigationStartingEventArgs*>(starting.get()));
    // A cancelled navigation skips ContentLoading, keeps the old source and completes with
    // OPERATION_CANCELED, whatever status the test asked for.
    if (starting->cancelled()) {
      complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
      return;
    }
    // The source is updated before ContentLoading, so get_Source inside those handlers already
    // returns the new address.
    source_ = uri;
    const auto loading = Ref<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id, !success));
    content_loading_.invoke(self(),
                            static_cast<ICoreWebView2ContentLoadingEventArgs*>(loading.get()));
    complete_navigation(success, status, id);
  }

  void receive_message(const std::string& source, const std::string& message) {
    const auto args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(source, message));
    web_message_.invoke(self(), static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
  }

  void request_new_window(const std::string& uri, bool user_initiated) {
    const auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri, user_initiated));
    new_window_.invoke(self(), static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.get()));
    // Whether a handler took the request is read only after all handlers have run; no window is
    // ever opened.
    record("new_window_settled", {{"uri", uri}, {"handled", args->handled()}});
  }

  void request_permission(const std::string& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                          bool user_initiated) {
    const auto args = Ref<PermissionArgs>::adopt(new PermissionArgs(uri, kind, user_initiated));
    permission_.invoke(self(), static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args.get()));
    // The kind and state are logged as their raw enum values.
    record("permission_settled", {{"uri", uri},
                                  {"kind", static_cast<int>(kind)},
                                  {"state", static_cast<int>(args->state())}});
  }

  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const auto args = Ref<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
    process_failed_.invoke(self(), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.get()));
  }

  void create_frame(const std::string& frame_name) {
    // Frames are never removed, so a frame's index is the count of frames created before it on
    // this view.
    const int index = static_cast<int>(frames_.size());
    frames_.push_back(Ref<Frame>::adopt(new Frame(index, frame_name)));
    // The view, the arguments and any handler that keeps the frame all hold references to the same
    // Frame.
    const auto args = Ref<FrameCreatedArgs>::adopt(new FrameCreatedArgs(frames_.back()));
    frame_created_.invoke(self(), static_cast<ICoreWebView2FrameCreatedEventArgs*>(args.get()));
  }

  Frame* frame(std::size_t index) {
    // An index past the end gives null, which makes frame_message report the event as not played.
    return index < frames_.size() ? frames_[index].get() : nullptr;
  }

  void start_download(const std::string& uri, const std::string& path, std::int64_t total) {
    const int index = static_cast<int>(downloads_.size());
    const auto download = Ref<Download>::adopt(new Download(index, uri, path, total));
    // The arguments start with the event's path; handlers may replace it, cancel the download or
    // mark it handled.
    const auto args = Ref<DownloadStartingArgs>::adopt(new DownloadStartingArgs(download, path));
    download_starting_.invoke(self(),
                              static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.get()));
    // The download takes whatever path the handlers left, including an empty one if they set null.
    download->set_path(args->path());
    record("download_settled", {{"download", index},
                                {"cancelled", args->cancelled()},
                                {"handled", args->handled()},
                                {"path", args->path()}});
    // A cancelled download leaves an empty slot, so indexes keep counting: after a cancelled first
    // download the next one is index 1, and events for index 0 report not played.
    downloads_.push_back(args->cancelled() ? Ref<Download>() : download);
  }

  Download* download(std::size_t index) {
    // Returns null for an index past the end or for a cancelled download's slot.
    return index < downloads_.size() ? downloads_[index].get() : nullptr;
  }

 private:
  void* find(REFIID iid) override {
    // The base interface is always answered, and the oldest profile answers nothing more.
    if (IsEqualIID(iid, IID_ICoreWebView2)) {
      return static_cast<ICoreWebView2*>(this);
    }
    if (oldest_profile()) {
      return nullptr;
    }
    if (IsEqualIID(iid, IID_ICoreWebView2_2)) {
      return static_cast<ICoreWebView2_2*>(this);
    }
    if (IsEqualIID(iid, IID_ICoreWebView2_3)) {
      return static_cast<ICoreWebView2_3*>(this);
    }
    if (IsEqualIID(iid, IID_ICoreWebView2_4)) {
      return static_cast<ICoreWebView2_4*>(this);
    }
    return nullptr;
  }
  [[nodiscard]] const char* name() const override { return "WebView"; }
  // The one pointer used as the sender of every event this view raises.
  ICoreWebView2* self() { return static_cast<ICoreWebView2*>(this); }

  void complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, std::uint64_t id) {
    const auto completed =
        Ref<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(success, status, id));
    navigation_completed_.invoke(
        self(), static_cast<ICoreWebView2NavigationCompletedEventArgs*>(completed.get()));
  }

  // Created with the view and shared with every get_Settings caller.
  Ref<Settings> settings_ = Ref<Settings>::adopt(new Settings);
  std::string source_ = "about:blank";
  int scripts_ = 0;
  std::uint64_t navigations_ = 0;
  std::vector<Ref<Frame>> frames_;
  std::vector<Ref<Download>> downloads_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_{"NavigationStarting"};
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_{"ContentLoading"};
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_{
      "NavigationCompleted"};
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_{"WebMessageReceived"};
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_{"NewWindowRequested"};
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_{"PermissionRequested"};
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_{"ProcessFailed"};
  Handlers<ICoreWebView2FrameCreatedEventHandler> frame_created_{"FrameCreated"};
  Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting_{"DownloadStarting"};
};

#undef STANDIN_EVENT

// The web view of the one controller, for the events the test plays.
Ref<WebView>& current_webview() {
  // Replaced at each successful controller completion. Played events reach only the newest view;
  // an older one lives on only through references that others still hold.
  static Ref<WebView> webview;
  return webview;
}

// --- the controller
// -------------------------------------------------------------------------------

class Controller final : public Object<StubICoreWebView2Controller4> {
 public:
  // Holds a reference to the view, so get_CoreWebView2 keeps working while the controller lives
  // and is not closed.
  Controller(HWND parent, Ref<WebView> webview) : parent_(parent), webview_(std::move(webview)) {}

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    // Recorded with the closed flag before any check, so calls made after Close appear in the log.
    record("ICoreWebView2Controller.get_CoreWebView2", {{"closed", closed_}});
    // After Close the view is refused with ERROR_INVALID_STATE; the null check on out comes only
    // after this one.
    if (closed_) {
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = static_cast<ICoreWebView2*>(webview_.get());
    webview_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // The parent's client area is logged beside the bounds, so a test can check that the view
    // fills or fits the window.
    RECT client{};
    ::GetClientRect(parent_, &client);
    record("ICoreWebView2Controller.put_Bounds",
           {{"bounds", rect_json(bounds)}, {"parent_client", rect_json(client)}});
    bounds_ = bounds;
    // The bounds are taken as coordinates in the parent's client area and applied to the shared
    // view window, if it still exists.
    if (runtime().view != nullptr) {
      ::MoveWindow(runtime().view, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, TRUE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = visible_ ? TRUE : FALSE;
    return S_OK;
  }
  // Only the flag changes; the view window itself is neither shown nor hidden.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("ICoreWebView2Controller.put_IsVisible", {{"value", visible != FALSE}});
    visible_ = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    record("ICoreWebView2Controller.MoveFocus", {{"reason", static_cast<int>(reason)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    record("ICoreWebView2Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    *parent = parent_;
    return S_OK;
  }
  // Calling Close twice is allowed: the second call is recorded with again true and does nothing
  // more.
  HRESULT STDMETHODCALLTYPE Close() override {
    record("ICoreWebView2Controller.Close", {{"again", closed_}});
    if (!closed_) {
      closed_ = true;
      // Destroying the view window sends later tasks and events to the dispatcher instead.
      if (runtime().view != nullptr) {
        ::DestroyWindow(std::exchange(runtime().view, nullptr));
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    *colour = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    // Recorded as the four components in R, G, B, A order.
    record("ICoreWebView2Controller2.put_DefaultBackgroundColor",
           {{"rgba", {colour.R, colour.G, colour.B, colour.A}}});
    background_ = colour;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
    *value = allow_external_drop_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    record("ICoreWebView2Controller4.put_AllowExternalDrop", {{"value", value != FALSE}});
    allow_external_drop_ = value != FALSE;
    return S_OK;
  }

 private:
  void* find(REFIID iid) override {
    if (IsEqualIID(iid, IID_ICoreWebView2Controller)) {
      return static_cast<ICoreWebView2Controller*>(this);
    }
    if (!oldest_profile() && IsEqualIID(iid, IID_ICoreWebView2Controller2)) {
      return static_cast<ICoreWebView2Controller2*>(this);
    }
    if (!oldest_profile() && IsEqualIID(iid, IID_ICoreWebView2Controller4)) {
      return static_cast<ICoreWebView2Controller4*>(this);
    }
    return nullptr;
  }
  [[nodiscard]] const char* name() const override { return "Controller"; }

  // The window given at creation. Its client area is read on every put_Bounds.
  HWND parent_;
  Ref<WebView> webview_;
  RECT bounds_{};
  bool visible_ = true;
  bool closed_ = false;
  // Starts opaque white, with every component 255.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  bool allow_external_drop_ = true;  // the runtime's own default
};

// --- the environment
// ------------------------------------------------------------------------------

class Environment final : public Object<StubICoreWebView2Environment> {
 public:
  // Checks run in this order: null handler, then invalid parent, then a failure set to happen at
  // once. All three return before any window is made.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    RECT client{};
    // The parent's client area is read only for a real window; otherwise it stays empty in the
    // log.
    const bool is_window = ::IsWindow(parent) != FALSE;
    if (is_window) {
      ::GetClientRect(parent, &client);
    }
    record("ICoreWebView2Environment.CreateCoreWebView2Controller",
           {{"parent_is_window", is_window}, {"parent_client", rect_json(client)}});
    if (handler == nullptr) {
      return E_POINTER;
    }
    if (!is_window) {
      return E_INVALIDARG;
    }
    const auto outcome = creation_outcome("controller", L"VESKARO_STANDIN_CONTROLLER_RESULT");
    // A failure at once returns its HRESULT directly, and no completion is ever posted.
    if (outcome.at_once) {
      return outcome.result;
    }
    auto& state = runtime();
    // Remembered for host_window, so window events act on this parent's top-level window even if
    // the completion later fails.
    state.parent = parent;
    // The view's area: a real child window that draws nothing.
    state.view =
        ::CreateWindowExW(0, WINDOW_CLASS.data(), L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                          client.bottom, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    const HRESULT result = outcome.result;
    // With no delay the completion is posted to the view window just made; a delay runs it from
    // the dispatcher's timer instead.
    post_after(delay_from(L"VESKARO_STANDIN_CONTROLLER_DELAY_MS"),
               [parent, result,
                held = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(
                    handler)] { complete(parent, result, held.get()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    *version = task_text(environment_text(L"VESKARO_STANDIN_VERSION", "1.0.0.0"));
    return S_OK;
  }

 private:
  static void complete(HWND parent, HRESULT result,
                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    // Whether the parent is still a window is only recorded, not checked, so a completion can
    // reach a program whose window has already closed.
    record("controller_completing",
           {{"result", hresult_text(result)}, {"parent_is_window", ::IsWindow(parent) != FALSE}});
    // A failed completion removes the view window first, then gives the handler a null controller.
    if (FAILED(result)) {
      if (runtime().view != nullptr) {
        ::DestroyWindow(std::exchange(runtime().view, nullptr));
      }
      const HRESULT returned = handler->Invoke(result, nullptr);
      record("handler_returned",
             {{"event", "ControllerCompleted"}, {"result", hresult_text(returned)}});
      return;
    }
    // The new view becomes the target of played events before the handler runs, so events posted
    // from inside the handler already reach it.
    current_webview() = Ref<WebView>::adopt(new WebView);
    const auto controller = Ref<Controller>::adopt(new Controller(parent, current_webview()));
    // The local Ref drops its reference when this function returns, so the controller then lives
    // only through references the handler took.
    const HRESULT returned =
        handler->Invoke(S_OK, static_cast<ICoreWebView2Controller*>(controller.get()));
    record("handler_returned",
           {{"event", "ControllerCompleted"}, {"result", hresult_text(returned)}});
  }

  void* find(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2Environment) ? this : nullptr;
  }
  [[nodiscard]] const char* name() const override { return "Environment"; }
};

// --- events from the test
// -------------------------------------------------------------------------

COREWEBVIEW2_PERMISSION_KIND permission_kind(const json& kind) {
  // Names the test can use in place of raw enum numbers.
  static const std::map<std::string, COREWEBVIEW2_PERMISSION_KIND> kinds = {
      {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
      {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
      {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
      {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
      {"other_sensors", COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS},
      {"clipboard_read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
  };
  // A number is passed through as the raw enum value, unchecked.
  if (kind.is_number_integer()) {
    return static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind.get<int>());
  }
  const auto found = kinds.find(kind.is_string() ? kind.get<std::string>() : std::string());
  // An unknown name, or a value that is neither a string nor an integer, gives UNKNOWN_PERMISSION.
  return found == kinds.end() ? COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION : found->second;
}

COREWEBVIEW2_DOWNLOAD_STATE download_state(const std::string& state) {
  // Only "completed" completes the download; any other text, misspelled ones included, interrupts
  // it.
  return state == "completed" ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                              : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
}

HWND host_window() {
  // Null until the program has asked for a controller with a valid parent; every window event then
  // reports not played.
  const HWND parent = runtime().parent;
  // The root ancestor is the program's top-level window, whichever child window the program gave
  // as the parent.
  return parent == nullptr ? nullptr : ::GetAncestor(parent, GA_ROOT);
}

// What the user does to the program's window: close it, or give it another size.
bool close_window(const json& /*event*/) {
  const HWND root = host_window();
  // Posted, not sent, so the program handles the close later; true only means the message was
  // queued.
  return root != nullptr && ::PostMessageW(root, WM_CLOSE, 0, 0) != FALSE;
}

bool resize_window(const json& event) {
  const HWND root = host_window();
  // The size is the outer window size, defaulting to 800 by 600, and the window's position and
  // z-order stay as they are.
  return root != nullptr &&
         ::SetWindowPos(root, nullptr, 0, 0, event.value("width", 800), event.value("height", 600),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool move_window(const json& event) {
  const HWND root = host_window();
  // Moves to the given screen position, defaulting to 0,0, without changing size or z-order.
  return root != nullptr &&
         ::SetWindowPos(root, nullptr, event.value("x", 0), event.value("y", 0), 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

// The keyboard focus leaves the window for one of the stand-in's own and comes back, as after the
// user switched to another program and back.
bool focus_window(const json& /*event*/) {
  // Needs a host window, but not a view.
  const HWND root = host_window();
  if (root == nullptr) {
    return false;
  }
  ::SetFocus(runtime().view);
  // The focus is first taken away by moving it to the view; with no view that call clears the
  // focus instead. Success means SetFocus returned the previous focus, or the focus is now on the
  // top-level window.
  return ::SetFocus(root) != nullptr || ::GetFocus() == root;
}

// The user minimizes, maximizes or restores the window (its buttons, or Windows+arrows).
bool show_window(const json& event) {
  // Only these three names are accepted; any other "how" reports not played.
  static const std::map<std::string, int> commands = {
      {"minimize", SW_MINIMIZE}, {"maximize", SW_MAXIMIZE}, {"restore", SW_RESTORE}};
  const HWND root = host_window();
  const auto command = commands.find(event.value("how", ""));
  if (root == nullptr || command == commands.end()) {
    return false;
  }
  ::ShowWindow(root, command->second);
  return true;
}

// How the window stands as the user sees it: minimized, shown, in front, its size and client
// area, and where the keyboard focus is.
bool report_window(const json& /*event*/) {
  // Only reads state and changes nothing, so it can be played between other events to check their
  // effect.
  const HWND root = host_window();
  if (root == nullptr) {
    return false;
  }
  RECT outer{};
  RECT client{};
  ::GetWindowRect(root, &outer);
  ::GetClientRect(root, &client);
  // GetFocus reports focus on this thread only, which is the program's UI thread, since events run
  // from its messages.
  const HWND focus = ::GetFocus();
  const auto& state = runtime();
  record("window_report", {{"minimized", ::IsIconic(root) != FALSE},
                           {"visible", ::IsWindowVisible(root) != FALSE},
                           {"foreground", ::GetForegroundWindow() == root},
                           {"outer", rect_json(outer)},
                           {"client", rect_json(client)},
                           {"focus_in_window", focus == root || ::IsChild(root, focus) != FALSE},
                           {"view", state.view != nullptr}});
  return true;
}

// From now on every environment or controller made fails with the given HRESULT.
bool fail_creation(const json& event) {
  // Any "what" other than these two names is refused, and nothing is stored.
  const std::string what = event.value("what", "");
  if (what != "environment" && what != "controller") {
    return false;
  }
  // The default HRESULT is E_FAIL, and the text is parsed the same way as the start settings. A
  // later event for the same kind replaces the earlier one.
  const std::string result = event.value("result", "0x80004005");
  // Only creations requested after this event are affected; a completion already posted keeps the
  // result it was given.
  runtime().failing[what] =
      Runtime::Failure{static_cast<HRESULT>(std::strtoul(result.c_str(), nullptr, 0)),
                       event.value("at_once", false)};
  return true;
}

// A system setting changed, as Windows tells every top-level window.
bool setting_change(const json& event) {
  // Needs a host window, because the message goes to the program's top-level window.
  const HWND root = host_window();
  if (root == nullptr) {
    return false;
  }
  // The string lives until the sent message returns, so the pointer passed in lparam stays valid
  // throughout. A missing setting sends an empty name.
  const std::wstring setting = widen(event.value("setting", ""));
  ::SendMessageW(root, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(setting.c_str()));
  return true;
}

// The program's own child windows (the web view's excepted), each with its class, text, place in
// its parent's client area and whether it is shown, depth first.
json child_windows(HWND parent) {
  // Children are listed in z-order, each with its own children, so the JSON mirrors the window
  // tree.
  json children = json::array();
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The view window, and anything under it, is left out of the listing.
    if (child == runtime().view) {
      continue;
    }
    wchar_t class_name[256] = {};
    ::GetClassNameW(child, class_name, 256);
    // One extra character makes room for the terminator; the string is then cut to the count
    // actually copied.
    const int length = ::GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(child, text.data(), length + 1)));
    // The screen rectangle is mapped as its two corner points into the parent's client
    // coordinates.
    RECT place{};
    ::GetWindowRect(child, &place);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    children.push_back({{"class", narrow(class_name)},
                        {"text", narrow(text.c_str())},
                        {"rect", rect_json(place)},
                        {"visible", ::IsWindowVisible(child) != FALSE},
                        {"children", child_windows(child)}});
  }
  return children;
}

bool describe_windows(const json& /*event*/) {
  const HWND root = host_window();
  if (root == nullptr) {
    return false;
  }
  RECT client{};
  ::GetClientRect(root, &client);
  record("windows", {{"client", rect_json(client)}, {"children", child_windows(root)}});
  return true;
}

// The user clicks a shown button of the program's own with this text.
HWND find_button(HWND parent, const std::wstring& text) {
  // Searches depth first in z-order and returns the first match. A hidden window is not matched,
  // but its children are still searched.
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Class names are compared case-insensitively to Button, and a longer name cut to this buffer
    // can never match it; the label must match the text exactly, case included.
    wchar_t class_name[32] = {};
    wchar_t label[256] = {};
    ::GetClassNameW(child, class_name, 32);
    ::GetWindowTextW(child, label, 256);
    if (::IsWindowVisible(child) != FALSE && ::lstrcmpiW(class_name, L"Button") == 0 &&
        text == label) {
      return child;
    }
    if (const HWND found = find_button(child, text)) {
      return found;
    }
  }
  return nullptr;
}

bool click_button(const json& event) {
  const HWND root = host_window();
  // With no host window, or no visible button with that text, the event reports not played.
  const HWND button = root == nullptr ? nullptr : find_button(root, widen(event.value("text", "")));
  if (button == nullptr) {
    return false;
  }
  ::SendMessageW(button, BM_CLICK, 0, 0);
  return true;
}

using WebViewEvent = std::function<bool(WebView&, const json&)>;

const std::map<std::string, WebViewEvent>& webview_events() {
  // The events that need a web view. Each handler returns whether it could be played, so an index
  // with nothing behind it reports false.
  static const std::map<std::string, WebViewEvent> events = {
      {"navigation",
       [](WebView& webview, const json& event) {
         // "success": false without a status fails as an unreachable server would.
         const int failed = event.value("success", true)
                                ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                : COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
         // The status, when given, is used as it stands and alone decides success, so {"status":
         // 0} also fails while {"success": false} alone gives CANNOT_CONNECT.
         webview.navigate(
             event.value("uri", ""), event.value("user_initiated", false),
             static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(event.value("status", failed)));
         return true;
       }},
      {"web_message",
       [](WebView& webview, const json& event) {
         // The message is JSON text; without one, the program receives null.
         webview.receive_message(event.value("source", ""), event.value("json", "null"));
         return true;
       }},
      {"frame_created",
       [](WebView& webview, const json& event) {
         // Without a name, the frame gets an empty name.
         webview.create_frame(event.value("name", ""));
         return true;
       }},
      {"frame_message",
       [](WebView& webview, const json& event) {
         // Frames are chosen by index, defaulting to the first; an index with no frame reports not
         // played.
         Frame* frame = webview.frame(event.value("frame", 0U));
         if (frame != nullptr) {
           frame->receive(event.value("source", ""), event.value("json", "null"));
         }
         return frame != nullptr;
       }},
      {"new_window",
       [](WebView& webview, const json& event) {
         // Without a uri the request carries an empty address, and user_initiated defaults to
         // false.
         webview.request_new_window(event.value("uri", ""), event.value("user_initiated", false));
         return true;
       }},
      {"permission",
       [](WebView& webview, const json& event) {
         // The kind defaults to the name camera and may also be a raw number.
         webview.request_permission(event.value("uri", ""),
                                    permission_kind(event.value("kind", json("camera"))),
                                    event.value("user_initiated", false));
         return true;
       }},
      {"download",
       [](WebView& webview, const json& event) {
         // Without a total, the download reports 0 bytes to receive.
         webview.start_download(event.value("uri", ""), event.value("path", ""),
                                event.value("total", std::int64_t{0}));
         return true;
       }},
      {"download_progress",
       [](WebView& webview, const json& event) {
         // Downloads are chosen by index, defaulting to the first; an index past the end or a
         // cancelled one reports not played.
         Download* download = webview.download(event.value("download", 0U));
         if (download != nullptr) {
           download->progress(event.value("bytes", std::int64_t{0}));
         }
         return download != nullptr;
       }},
      {"download_end",
       [](WebView& webview, const json& event) {
         // Without a state the download completes, which writes its file.
         Download* download = webview.download(event.value("download", 0U));
         if (download != nullptr) {
           download->finish(download_state(event.value("state", "completed")));
         }
         return download != nullptr;
       }},
      {"process_failed",
       [](WebView& webview, const json& event) {
         // The kind is the raw enum value, 0 when none is given.
         webview.fail_process(
             static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(event.value("kind", 0)));
         return true;
       }},
  };
  return events;
}

// Plays one event; false when it cannot be played now.
bool play(const json& event) {
  // Window events and fail_creation are tried first and need no web view; fail_creation needs no
  // window either.
  const std::string kind = event.value("event", "");
  if (kind == "close_window") {
    return close_window(event);
  }
  if (kind == "resize_window") {
    return resize_window(event);
  }
  if (kind == "move_window") {
    return move_window(event);
  }
  if (kind == "focus_window") {
    return focus_window(event);
  }
  if (kind == "setting_change") {
    return setting_change(event);
  }
  if (kind == "show_window") {
    return show_window(event);
  }
  if (kind == "report_window") {
    return report_window(event);
  }
  if (kind == "fail_creation") {
    return fail_creation(event);
  }
  if (kind == "describe_windows") {
    return describe_windows(event);
  }
  if (kind == "click_button") {
    return click_button(event);
  }
  // The remaining kinds need both a known name and a current view. An unknown kind, or any web
  // view event before the first controller, reports not played.
  const auto found = webview_events().find(kind);
  WebView* webview = current_webview().get();
  return found != webview_events().end() && webview != nullptr && found->second(*webview, event);
}

void play_line(const std::string& line) {
  // Parsed without exceptions; a malformed line, or valid JSON that is not an object, is recorded
  // as unreadable at once and never played.
  const auto event = json::parse(line, nullptr, false);
  if (!event.is_object()) {
    record("event_unreadable", {{"line", line}});
    return;
  }
  // Each readable line is posted as its own task, so the events of one poll run in file order from
  // separate messages, each bracketed by an event entry and an event_done entry.
  post([event] {
    record("event", {{"event", event}});
    const bool played = play(event);
    record("event_done", {{"event", event.value("event", "")}, {"played", played}});
  });
}

void poll_events() {
  auto& state = runtime();
  // Opened afresh on every tick with full sharing, so the test can keep appending to, or even
  // replace, the file. A missing file is simply tried again on the next tick.
  HANDLE file = ::CreateFileW(state.events_path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  LARGE_INTEGER offset{};
  // Reading resumes just past the last complete line already played.
  offset.QuadPart = static_cast<LONGLONG>(state.events_read);
  std::string text;
  if (::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) != FALSE) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != FALSE && got > 0) {
      text.append(buffer, got);
    }
  }
  ::CloseHandle(file);
  // Only complete lines are played. With "A\nB" on disk, A is played and events_read advances by
  // 2, while B waits for its newline.
  const auto end = text.rfind('\n');
  if (end == std::string::npos) {
    return;
  }
  state.events_read += end + 1;
  std::size_t start = 0;
  // Every line up to the last newline is handled, and find always succeeds inside that range, so
  // stop is never npos here.
  while (start <= end) {
    const auto stop = text.find('\n', start);
    std::string line = text.substr(start, stop - start);
    // A trailing carriage return is dropped, so files with Windows line endings read the same.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      play_line(line);
    }
    start = stop + 1;
  }
}

}  // namespace

void stub_called(const char* owner, const char* method) {
  record("unimplemented", {{"interface", owner}, {"method", method}});
}

}  // namespace standin

// --- the loader's entry points
// ----------------------------------------------------------------------

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  using namespace standin;
  // Read before the null check, so even a refused call is recorded with the version it would have
  // given.
  const std::string found = environment_text(L"VESKARO_STANDIN_VERSION", "1.0.0.0");
  record("GetAvailableCoreWebView2BrowserVersionString",
         {{"browser_folder", text_or_null(browser_folder)}, {"version", found}});
  if (version == nullptr) {
    return E_POINTER;
  }
  // A null out pointer together with this not-found result is what the program sees when no
  // runtime is installed.
  if (environment_has(L"VESKARO_STANDIN_VERSION") && found.empty()) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = task_text(found);
  return S_OK;
}

// Records the request, starts the dispatcher on the calling thread, then completes later through
// that thread's messages with an Environment, or with the chosen failure.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace standin;
  // Stays JSON null when there are no options or the program's getter fails.
  json arguments;
  if (options != nullptr) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text))) {
      arguments = text_or_null(text);
    }
    ::CoTaskMemFree(text);
  }
  record("CreateCoreWebView2EnvironmentWithOptions",
         {{"browser_folder", text_or_null(browser_folder)},
          {"user_data_folder", text_or_null(user_data_folder)},
          {"options", options != nullptr},
          {"browser_arguments", arguments},
          {"profile", oldest_profile() ? "oldest" : "current"}});
  // A null handler returns before the dispatcher starts, so no hook, import patch or poll timer is
  // set up by such a call.
  if (handler == nullptr) {
    return E_POINTER;
  }
  // Must run before the outcome is decided, so the events file is polled even when the environment
  // fails at once.
  start_dispatcher();
  const auto outcome = creation_outcome("environment", L"VESKARO_STANDIN_ENVIRONMENT_RESULT");
  if (outcome.at_once) {
    return outcome.result;
  }
  const HRESULT result = outcome.result;
  // With no delay the completion is posted to the dispatcher made just above; a delay uses its
  // timer instead.
  post_after(delay_from(L"VESKARO_STANDIN_ENVIRONMENT_DELAY_MS"),
             [result, held = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(
                          handler)] {
               record("environment_completing", {{"result", hresult_text(result)}});
               // A failed completion gives the handler a null environment. The local Ref releases
               // the new environment after Invoke, so it then lives only through references the
               // handler took.
               const auto environment =
                   FAILED(result) ? Ref<Environment>() : Ref<Environment>::adopt(new Environment);
               const HRESULT returned = held->Invoke(result, environment.get());
               record("handler_returned",
                      {{"event", "EnvironmentCompleted"}, {"result", hresult_text(returned)}});
             });
  return S_OK;
}
