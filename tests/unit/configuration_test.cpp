#include <gtest/gtest.h>

#include <string>

#include "config/identity.hpp"
#include "config/shell_configuration.hpp"
#include "config/window_icon.hpp"
#include "veskaro/shell/identity_names.hpp"

namespace {

TEST(ShellConfiguration, CarriesTheIdentityAndTheRemoteFrontEnd) {
  const auto made = veskaro::make_shell_configuration();
  ASSERT_TRUE(made.ok()) << made.error().message;
  const auto& config = made.value();
  EXPECT_EQ(config.product_name, veskaro::PRODUCT_NAME);
  EXPECT_EQ(config.version, veskaro::APP_VERSION);
  EXPECT_EQ(config.identifier, veskaro::APP_IDENTIFIER);
  EXPECT_EQ(config.frontend_location.href(), "https://veskaro.ru/");

  EXPECT_EQ(config.package.name, veskaro::PRODUCT_NAME);
  EXPECT_EQ(config.package.version.to_string(), veskaro::APP_VERSION);
  EXPECT_EQ(config.package.authors, veskaro::PACKAGE_AUTHORS);
  EXPECT_EQ(config.package.description, veskaro::PACKAGE_DESCRIPTION);
  EXPECT_EQ(config.package.package_name, veskaro::PACKAGE_NAME);
  // The tests run from the build tree, which is no package.
  EXPECT_EQ(veskaro::recorded_bundle_type(), "");
  EXPECT_EQ(config.package.bundle_type, std::nullopt);

  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.default_window_icon.width, 32U);
  EXPECT_EQ(config.default_window_icon.height, 32U);
  EXPECT_EQ(config.default_window_icon.pixels.data(), veskaro::WINDOW_ICON.data());
  EXPECT_EQ(config.default_window_icon.pixels.size(), 4096U);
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
