// The camera and microphone handler against a stand-in for WebView2's event arguments that
// implements the SDK's own interface, so a vtable slot out of place would show here.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "com_error_info.hpp"
#include "win32_permissions.hpp"

namespace {

using veskaro::shell::PermissionAnswer;
using veskaro::shell::PermissionRequest;
using veskaro::shell::win32::handle_permission_request;
using veskaro::shell::win32::PermissionRequestedHandler;

// READ_FAILURE and SET_FAILURE differ, so the failure test can tell whose result the handler
// passed back rather than some fixed code.
constexpr HRESULT READ_FAILURE = static_cast<HRESULT>(0x8007000EL);  // E_OUTOFMEMORY's form
constexpr HRESULT SET_FAILURE = static_cast<HRESULT>(0x80070005L);

// Counts the calls and the strings it hands out, and whether each was freed.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Tests configure each failure and the address through the public fields. get_IsUserInitiated,
// get_State and GetDeferral record a test failure if called, which pins down the members the
// handler may touch. Release never deletes, so each instance lives on the test's stack.
class FakeArgs final : public ICoreWebView2PermissionRequestedEventArgs {
 public:
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  // May be set to null: get_Uri then succeeds with a null string, which the address test expects
  // to come out as an empty text.
  const wchar_t* uri = L"https://veskaro.ru/call";
  HRESULT kind_result = S_OK;
  HRESULT uri_result = S_OK;
  HRESULT put_result = S_OK;
  int uri_reads = 0;
  int state_puts = 0;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  // Starts at 1 for the test's own reference, so a value of 1 after a call means every AddRef the
  // handler made was matched by a Release.
  ULONG references = 1;

  // Answers no interface at all, so the handler can only use the event-argument interface it was
  // given.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  // On failure the fake leaves error information on the thread before returning, which the failure
  // test reads back. On success the copy lives in CoTaskMemAlloc memory that the caller owns and
  // must free.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    ++uri_reads;
    if (FAILED(uri_result)) {
      veskaro::testing_support::leave_error_info(L"no address");
      return uri_result;
    }
    *out = nullptr;
    if (uri != nullptr) {
      // The terminator is included: a four-character address takes (4 + 1) * sizeof(wchar_t)
      // bytes, or 10 bytes with two-byte wide characters.
      const std::size_t bytes = (std::wcslen(uri) + 1) * sizeof(wchar_t);
      *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
      std::memcpy(*out, uri, bytes);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    if (FAILED(kind_result)) {
      veskaro::testing_support::leave_error_info(L"no kind");
      return kind_result;
    }
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override {
    ADD_FAILURE() << "the handler reads no user gesture";
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE*) override {
    ADD_FAILURE() << "the handler reads no state";
    return E_NOTIMPL;
  }
  // Each attempt is counted, even a refused one, so tests can prove the handler never tried. The
  // value is stored only on success, so a refused put leaves state at DEFAULT.
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    ++state_puts;
    if (FAILED(put_result)) {
      veskaro::testing_support::leave_error_info(L"state refused");
      return put_result;
    }
    state = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override {
    ADD_FAILURE() << "the handler takes no deferral";
    return E_NOTIMPL;
  }
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The description of the error information the thread holds now, taking it.
std::wstring error_description_on_thread() {
  // GetErrorInfo returns S_FALSE when the thread holds no error information, and that yields an
  // empty text. Reading it clears the thread's slot, so each check sees only what the latest call
  // left.
  IErrorInfo* info = nullptr;
  if (::GetErrorInfo(0, &info) != S_OK || info == nullptr) {
    return L"";
  }
  BSTR description = nullptr;
  info->GetDescription(&description);
  // A null description is read as an empty text instead of constructing a string from a null
  // pointer.
  std::wstring text = description != nullptr ? description : L"";
  ::SysFreeString(description);
  info->Release();
  return text;
}

// The Linux build's decision in miniature: allow what the test says, and record what it saw.
struct Decision {
  PermissionAnswer answer = PermissionAnswer::allow;
  std::vector<PermissionRequest> seen;
};

// The handler captures decision by reference, so the Decision must outlive every call. Each call
// stores a copy of the request, which lets tests count calls and inspect the fields.
veskaro::shell::PermissionHandler decide_with(Decision& decision) {
  return [&decision](const PermissionRequest& request) {
    decision.seen.push_back(request);
    return decision.answer;
  };
}

class PermissionHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs in its own single-threaded apartment, and TearDown balances it. SUCCEEDED
    // also accepts S_FALSE, the result when the thread is already initialised.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { ::CoUninitialize(); }
};

TEST_F(PermissionHandlerTest, AllowsCameraAndMicrophoneWhenTheDecisionAllows) {
  // Each kind maps to exactly one of the two flags, and other must stay false for both.
  const struct {
    COREWEBVIEW2_PERMISSION_KIND kind;
    bool camera;
    bool microphone;
  } cases[] = {
      {COREWEBVIEW2_PERMISSION_KIND_CAMERA, true, false},
      {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, false, true},
  };
  for (const auto& c : cases) {
    FakeArgs args;
    args.kind = c.kind;
    Decision decision;
    EXPECT_EQ(handle_permission_request(decide_with(decision), nullptr, &args), S_OK);
    EXPECT_EQ(args.state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    ASSERT_EQ(decision.seen.size(), 1U);
    EXPECT_EQ(decision.seen[0].camera, c.camera);
    EXPECT_EQ(decision.seen[0].microphone, c.microphone);
    EXPECT_FALSE(decision.seen[0].other);
    EXPECT_EQ(decision.seen[0].uri, "https://veskaro.ru/call");
    // The handler must not keep the arguments object past the call.
    EXPECT_EQ(args.references, 1U) << "no reference kept";
  }
}

TEST_F(PermissionHandlerTest, LeavesOtherKindsUnreadAndDeclinedRequestsUntouched) {
  // For kinds other than camera and microphone, the handler must return S_OK without reading the
  // address, without setting a state and without consulting the decision.
  for (const auto kind :
       {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
        COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ}) {
    FakeArgs args;
    args.kind = kind;
    Decision decision;
    EXPECT_EQ(handle_permission_request(decide_with(decision), nullptr, &args), S_OK);
    EXPECT_EQ(args.uri_reads, 0) << "the address is not even read for kind " << kind;
    EXPECT_EQ(args.state_puts, 0);
    EXPECT_TRUE(decision.seen.empty());
  }
  // When the decision answers leave_to_webview, the handler must not call put_State, so the web
  // view's own default handling stays in force.
  FakeArgs declined;
  Decision leave;
  leave.answer = PermissionAnswer::leave_to_webview;
  EXPECT_EQ(handle_permission_request(decide_with(leave), nullptr, &declined), S_OK);
  EXPECT_EQ(declined.state_puts, 0);
  EXPECT_EQ(declined.state, COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
}

TEST_F(PermissionHandlerTest, ConvertsTheAddressAndFreesItOnce) {
  // The cases cover a non-ASCII character, a lone surrogate, an empty string and a null string.
  // The last two both expect an empty address and a call to the decision, not a failure.
  const struct {
    const wchar_t* uri;
    std::string expected;
  } cases[] = {
      {L"https://xn--80a.veskaro.ru/\x0444", "https://xn--80a.veskaro.ru/\xd1\x84"},
      {L"https://veskaro.ru/\xd800x", "https://veskaro.ru/\xef\xbf\xbdx"},  // lone surrogate
      {L"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    FakeArgs args;
    args.uri = c.uri;
    Decision decision;
    // Debug heaps are not under test here: a double free would crash the process instead.
    EXPECT_EQ(handle_permission_request(decide_with(decision), nullptr, &args), S_OK);
    ASSERT_EQ(decision.seen.size(), 1U);
    EXPECT_EQ(decision.seen[0].uri, c.expected);
  }
}

// Null event arguments are skipped with S_OK, and the decision is never asked.
TEST_F(PermissionHandlerTest, NoArgumentsIsNotAFailure) {
  Decision decision;
  EXPECT_EQ(handle_permission_request(decide_with(decision), nullptr, nullptr), S_OK);
  EXPECT_TRUE(decision.seen.empty());
}

TEST_F(PermissionHandlerTest, AFailingCallsResultAndErrorInformationAreHandedOn) {
  // failing is a pointer to a member, so one loop can make the kind read, the address read or the
  // state put fail through args.*c.failing.
  const struct {
    const char* name;
    HRESULT FakeArgs::*failing;
    HRESULT result;
    const wchar_t* description;
  } cases[] = {
      {"kind", &FakeArgs::kind_result, READ_FAILURE, L"no kind"},
      {"uri", &FakeArgs::uri_result, READ_FAILURE, L"no address"},
      {"state", &FakeArgs::put_result, SET_FAILURE, L"state refused"},
  };
  for (const auto& c : cases) {
    FakeArgs args;
    args.*c.failing = c.result;
    Decision decision;
    EXPECT_EQ(handle_permission_request(decide_with(decision), nullptr, &args), c.result) << c.name;
    EXPECT_EQ(error_description_on_thread(), c.description) << c.name;
    // State stays DEFAULT in every case: a failed read stops the handler before it puts a state,
    // and a failed put is not stored by the fake.
    EXPECT_EQ(args.state, COREWEBVIEW2_PERMISSION_STATE_DEFAULT) << c.name;
  }
}

// The handler object starts with one reference from its creation. A successful QueryInterface adds
// a second, so two Releases are needed to reach 0.
TEST_F(PermissionHandlerTest, TheHandlerObjectCountsItsReferencesAndAnswersItsInterfaces) {
  Decision decision;
  auto* handler = new PermissionRequestedHandler(decide_with(decision));
  void* as_handler = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2PermissionRequestedEventHandler, &as_handler),
            S_OK);
  EXPECT_EQ(as_handler, static_cast<ICoreWebView2PermissionRequestedEventHandler*>(handler));
  // The pointer is seeded with a non-null value so the test can see that a refused QueryInterface
  // writes null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  FakeArgs args;
  EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
  EXPECT_EQ(args.state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  EXPECT_EQ(handler->Release(), 1U);  // the reference QueryInterface added
  EXPECT_EQ(handler->Release(), 0U);  // the creation reference: gone
}

}  // namespace
