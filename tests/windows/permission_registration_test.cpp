// Registering the camera and microphone handler, against stand-ins generated from the SDK's own
// interfaces: references balanced, the handler held by the web view alone, and a failing call's
// HRESULT and message in the error.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleauto.h>

#include <memory>
#include <string>

#include "com_error_info.hpp"
#include "webview2_stubs.hpp"
#include "win32_permissions.hpp"

// COM objects end through Release, never through delete on an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

using veskaro::shell::PermissionAnswer;
using veskaro::shell::PermissionRequest;
using veskaro::shell::win32::register_permission_handler;

// Distinct codes for the two failing calls, so each case's message can be matched against the
// right HRESULT.
constexpr HRESULT REFUSED = static_cast<HRESULT>(0x80070005L);
constexpr HRESULT GONE = static_cast<HRESULT>(0x8007139FL);

// IUnknown for a stand-in on the stack: counts references, never deletes.
template <typename Stub>
class Counted : public Stub {
 public:
  ULONG references = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

using veskaro::testing_support::leave_error_info;

// Like a real event source, a successful add stores the handler and adds a reference. The test
// later owns that reference and releases it to see whether the handler object ends.
class FakeWebview final : public Counted<StubICoreWebView2> {
 public:
  HRESULT add_result = S_OK;
  ICoreWebView2PermissionRequestedEventHandler* handler = nullptr;

  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* event_handler,
                          EventRegistrationToken* token) override {
    if (FAILED(add_result)) {
      leave_error_info(L"registration refused");
      return add_result;
    }
    handler = event_handler;
    handler->AddRef();
    token->value = 7;
    return S_OK;
  }
};

class FakeController final : public Counted<StubICoreWebView2Controller> {
 public:
  FakeWebview* webview = nullptr;
  HRESULT get_result = S_OK;

  // The web view is handed out with an added reference, so registration must release it. A null
  // web view still returns S_OK, which is the "null web view" case.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (FAILED(get_result)) {
      leave_error_info(L"the web view is gone");
      return get_result;
    }
    *out = webview;
    if (webview != nullptr) {
      webview->AddRef();
    }
    return S_OK;
  }
};

class FakeEnvironment final : public Counted<StubICoreWebView2Environment> {};

class PermissionRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { ::CoUninitialize(); }

  // The decision holds a token, so the test sees when the handler object is gone.
  veskaro::shell::PermissionHandler decision() {
    // Every copy of the decision holds a copy of token_, which raises its use count for as long as
    // the handler object keeps the decision.
    return [token = token_](const PermissionRequest&) { return PermissionAnswer::allow; };
  }
  // The fixture holds one count itself, so anything above 1 means some decision copy is still
  // alive.
  [[nodiscard]] bool handler_alive() const { return token_.use_count() > 1; }

  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  FakeWebview webview_;
  FakeController controller_;
  FakeEnvironment environment_;
};

// After registration, controller, environment and web view must all be back at 1. The handler must
// then be alive only through the web view's reference, so releasing that reference to 0 must end
// it.
TEST_F(PermissionRegistrationTest, TheWebViewHoldsTheOnlyReferenceAndEverythingElseIsBalanced) {
  controller_.webview = &webview_;
  const auto registered = register_permission_handler(&controller_, &environment_, decision());
  ASSERT_TRUE(registered.ok()) << registered.error().message;
  EXPECT_EQ(controller_.references, 1U);
  EXPECT_EQ(environment_.references, 1U);
  EXPECT_EQ(webview_.references, 1U);
  ASSERT_NE(webview_.handler, nullptr);
  EXPECT_TRUE(handler_alive());
  EXPECT_EQ(webview_.handler->Release(), 0U) << "the web view's was the last reference";
  EXPECT_FALSE(handler_alive());
}

TEST_F(PermissionRegistrationTest, FailuresShowTheHresultAndMessageAndLeakNothing) {
  const struct {
    const char* name;
    HRESULT get_result;
    HRESULT add_result;
    bool has_webview;
    std::string expected_text;
  } cases[] = {
      {"no web view", GONE, S_OK, true, "the web view is gone (HRESULT 0x8007139F)"},
      {"null web view", S_OK, S_OK, false, "(HRESULT 0x80004003)"},
      {"refused", S_OK, REFUSED, true, "registration refused (HRESULT 0x80070005)"},
  };
  for (const auto& c : cases) {
    // A fresh web view and controller are made for each case. The fixture's environment is shared,
    // so its count must stay at 1 across all three cases.
    FakeWebview webview;
    FakeController controller;
    controller.webview = c.has_webview ? &webview : nullptr;
    controller.get_result = c.get_result;
    webview.add_result = c.add_result;
    const auto registered = register_permission_handler(&controller, &environment_, decision());
    ASSERT_FALSE(registered.ok()) << c.name;
    EXPECT_NE(registered.error().message.find(c.expected_text), std::string::npos)
        << c.name << ": " << registered.error().message;
    EXPECT_EQ(controller.references, 1U) << c.name;
    EXPECT_EQ(webview.references, 1U) << c.name;
    EXPECT_EQ(environment_.references, 1U) << c.name;
    // After any failure, no copy of the decision may survive.
    EXPECT_FALSE(handler_alive()) << c.name;
  }
}

}  // namespace

#pragma GCC diagnostic pop
