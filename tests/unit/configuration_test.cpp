#include <gtest/gtest.h>

#include <string>

#include "config/identity.hpp"
#include "config/shell_configuration.hpp"
#include "config/site.hpp"
#include "config/window_icon.hpp"
#include "veskaro/shell/identity_names.hpp"

namespace {

TEST(ShellConfiguration, CarriesTheIdentityAndTheRemoteFrontEnd) {
  const auto made = veskaro::make_shell_configuration();
  ASSERT_TRUE(made.ok()) << made.error().message;
  const auto& config = made.value();
  EXPECT_EQ(config.product_name, veskaro::PRODUCT_NAME);
  EXPECT_EQ(config.identifier, veskaro::APP_IDENTIFIER);
  EXPECT_EQ(config.frontend_location.href(), "https://veskaro.ru/");

  EXPECT_EQ(config.package.name, veskaro::PRODUCT_NAME);
  EXPECT_EQ(config.package.version, veskaro::APP_VERSION);
  // The tests run from the build tree, which is no package.
  EXPECT_EQ(veskaro::recorded_bundle_type(), "");
  EXPECT_EQ(config.package.bundle_type, std::nullopt);

  EXPECT_EQ(config.default_window_icon.width, 32U);
  EXPECT_EQ(config.default_window_icon.height, 32U);
  EXPECT_EQ(config.default_window_icon.pixels.data(), veskaro::WINDOW_ICON.data());
  EXPECT_EQ(config.default_window_icon.pixels.size(), 4096U);
}

// A built-in address that does not parse is a broken build: the failure says so and names it.
TEST(SiteUrl, ParsesOnceIntoTheFrontEndOrNamesTheBrokenConstant) {
  const auto shipped = veskaro::parse_site_url();
  ASSERT_TRUE(shipped) << shipped.error().message;
  EXPECT_EQ(shipped->href(), "https://veskaro.ru/");

  for (const char* broken : {"", "veskaro.ru", "https://", "https://vesk aro.ru"}) {
    const auto parsed = veskaro::parse_site_url(broken);
    ASSERT_FALSE(parsed) << broken;
    EXPECT_EQ(parsed.error().kind, veskaro::shell::ErrorKind::invalid_argument);
    EXPECT_EQ(parsed.error().message, std::string(veskaro::SITE_URL_FAILURE_MESSAGE) + ": '" +
                                          broken + "' is not a valid URL");
  }
}

TEST(ShellConfiguration, BundleTypeIsWhatThePackageBuildRecorded) {
  EXPECT_EQ(veskaro::bundle_type_from(""), std::nullopt);
  EXPECT_EQ(veskaro::bundle_type_from("deb"), std::optional<std::string>("deb"));
}

TEST(IdentityNames, AreDerivedVerbatimFromTheIdentifier) {
  const std::string identifier(veskaro::APP_IDENTIFIER);
  const auto names = veskaro::shell::single_instance_names(veskaro::APP_IDENTIFIER);
  EXPECT_EQ(names.mutex, identifier + "-sim");
  EXPECT_EQ(names.window_class, identifier + "-sic");
  EXPECT_EQ(names.window_name, identifier + "-siw");
  EXPECT_EQ(veskaro::shell::state_folder_name(veskaro::APP_IDENTIFIER), identifier);
  EXPECT_EQ(veskaro::shell::profile_folder_name(veskaro::APP_IDENTIFIER), identifier);
  // Used verbatim: no case change or escaping.
  EXPECT_EQ(veskaro::shell::single_instance_names("A.b C").mutex, "A.b C-sim");
}

// Users' saved sessions and settings live in folders named after this identifier: changing it
// loses them, so the one literal copy outside config/identity.hpp is kept here on purpose.
TEST(IdentityNames, TheIdentifierStaysTheOneUsersDataIsFiledUnder) {
  EXPECT_EQ(veskaro::APP_IDENTIFIER, "ru.veskaro.desktop");
}

}  // namespace
