#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "config/shell_configuration.hpp"
#include "config/window_icon.hpp"
#include "veskaro/shell/identity_names.hpp"

namespace {

TEST(ShellConfiguration, CarriesTheIdentityAndTheRemoteFrontEnd) {
  const auto made = veskaro::make_shell_configuration();
  ASSERT_TRUE(made.ok()) << made.error().message;
  const auto& config = made.value();
  EXPECT_EQ(config.product_name, "Veskaro");
  EXPECT_EQ(config.version, "1.0.3");
  EXPECT_EQ(config.identifier, "ru.veskaro.desktop");
  EXPECT_EQ(config.frontend_location.href(), "https://veskaro.ru/");

  EXPECT_EQ(config.package.name, "Veskaro");
  EXPECT_EQ(config.package.version.to_string(), "1.0.3");
  EXPECT_EQ(config.package.authors, "");
  EXPECT_EQ(config.package.description, "Veskaro для Windows, macOS и Linux");
  EXPECT_EQ(config.package.package_name, "veskaro-desktop");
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
  const auto names = veskaro::shell::single_instance_names(veskaro::APP_IDENTIFIER);
  EXPECT_EQ(names.mutex, "ru.veskaro.desktop-sim");
  EXPECT_EQ(names.window_class, "ru.veskaro.desktop-sic");
  EXPECT_EQ(names.window_name, "ru.veskaro.desktop-siw");
  EXPECT_EQ(veskaro::shell::state_folder_name(veskaro::APP_IDENTIFIER), "ru.veskaro.desktop");
  EXPECT_EQ(veskaro::shell::profile_folder_name(veskaro::APP_IDENTIFIER), "ru.veskaro.desktop");
  // Used verbatim: no case change or escaping.
  EXPECT_EQ(veskaro::shell::single_instance_names("A.b C").mutex, "A.b C-sim");
}

}  // namespace
