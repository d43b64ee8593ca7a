#include <gtest/gtest.h>

#include "policy/camera_grant.hpp"
#include "policy/new_window_decision.hpp"

namespace {

enum class Where { main_window, outside, refused };

Where decide(const char* address) {
  const auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.has_value()) << address;
  const auto decision = veskaro::decide_new_window(*parsed);
  if (std::holds_alternative<veskaro::LoadInMainWindow>(decision)) {
    return Where::main_window;
  }
  return std::holds_alternative<veskaro::OpenOutside>(decision) ? Where::outside : Where::refused;
}

TEST(NewWindowDecision, SendsEachAddressWhereItBelongs) {
  const struct {
    const char* address;
    Where where;
  } cases[] = {
      {"https://veskaro.ru/catalog", Where::main_window},
      {"http://www.veskaro.ru/", Where::main_window},  // internal over plain http
      {"https://oauth.yandex.ru/authorize?x=1", Where::main_window},
      {"https://example.org/", Where::outside},
      {"http://example.org/a b", Where::outside},
      {"mailto:info@veskaro.ru", Where::outside},
      {"tel:+70000000000", Where::outside},
      {"geo:55.75,37.61", Where::outside},
      // Internal hosts under other schemes are outside, and not web schemes: refused.
      {"ftp://veskaro.ru/file", Where::refused},
      {"wss://veskaro.ru/socket", Where::refused},
      // Addresses that could run local files or registered programs.
      {"about:blank", Where::refused},
      {"file:///etc/passwd", Where::refused},
      {"file:///C:/Windows/System32/calc.exe", Where::refused},
      {"ms-settings:privacy", Where::refused},
      {"steam://run/1", Where::refused},
      {"javascript:alert(1)", Where::refused},
      {"data:text/html,<b>hi</b>", Where::refused},
      {"blob:https://veskaro.ru/6e1ad0d6-0000-4000-8000-000000000000", Where::refused},
      {"https://127.0.0.1/", Where::outside},
      {"https://[::1]:8080/", Where::outside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide(c.address), c.where) << c.address;
  }
}

TEST(NewWindowDecision, RefusalNamesTheScheme) {
  const auto decision = veskaro::decide_new_window(*url::parse("file:///etc/passwd"));
  ASSERT_TRUE(std::holds_alternative<veskaro::RefuseAddress>(decision));
  EXPECT_NE(std::get<veskaro::RefuseAddress>(decision).reason.find("«file»"), std::string::npos);
}

using veskaro::shell::PermissionAnswer;
using veskaro::shell::PermissionRequest;

TEST(PermissionDecision, GrantsCameraAndMicrophoneToInternalPagesOnly) {
  const struct {
    PermissionRequest request;
    PermissionAnswer answer;
  } cases[] = {
      {{.camera = true, .uri = "https://veskaro.ru/call"}, PermissionAnswer::allow},
      {{.microphone = true, .uri = "https://veskaro.ru/call"}, PermissionAnswer::allow},
      {{.microphone = true, .camera = true, .uri = "https://api.veskaro.ru/"},
       PermissionAnswer::allow},
      {{.camera = true, .uri = "http://www.veskaro.ru/"}, PermissionAnswer::allow},
      {{.camera = true, .uri = "HTTPS://VESKARO.RU/"}, PermissionAnswer::allow},
      // Other hosts, other schemes, unparsable addresses: the web view decides.
      {{.camera = true, .uri = "https://example.org/"}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .uri = "https://evil.veskaro.ru/"}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .uri = "ftp://veskaro.ru/"}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .uri = "veskaro.ru"}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .uri = ""}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .uri = "https://[broken/"}, PermissionAnswer::leave_to_webview},
      // Other kinds, alone or together with the camera.
      {{.other = true, .uri = "https://veskaro.ru/"}, PermissionAnswer::leave_to_webview},
      {{.camera = true, .other = true, .uri = "https://veskaro.ru/"},
       PermissionAnswer::leave_to_webview},
      {{.uri = "https://veskaro.ru/"}, PermissionAnswer::leave_to_webview},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veskaro::decide_camera_grant(c.request), c.answer) << c.request.uri;
  }
}

}  // namespace
