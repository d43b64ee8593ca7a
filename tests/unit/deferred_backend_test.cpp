// The backend that loads the toolkit only when the application is built for real: what it
// answers before, and that nothing handed to it early is lost once the toolkit is there.
#include "../backends/posix/deferred_backend.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../backends/posix/backend_module.hpp"
#include "../platform/posix/base_folders.hpp"
#include "fake_backend.hpp"

namespace {

namespace fs = std::filesystem;
using veskaro::fakes::FakeBackend;
using veskaro::shell::Error;
using veskaro::shell::ErrorKind;
using veskaro::shell::Result;
using veskaro::shell::ShellConfiguration;
using veskaro::shell::UserFolder;
using veskaro::shell::detail::Backend;
using veskaro::shell::posix::base_folder;
using veskaro::shell::posix::BaseFolderEnvironment;
using veskaro::shell::posix::DeferredBackend;

// A deferred backend whose toolkit is a fake the test keeps a view of.
struct Deferred {
  // This is the test's view into the toolkit object that the factory builds. It stays null until
  // initialise calls the factory, which is how each test tells whether loading has happened. The
  // DeferredBackend owns the object, so the pointer is valid only while backend lives.
  FakeBackend* gui = nullptr;
  // The factory captures this, so a Deferred must stay where it was built. A moved Deferred would
  // leave the lambda writing gui into the old object.
  std::unique_ptr<DeferredBackend> backend =
      std::make_unique<DeferredBackend>([this]() -> Result<std::unique_ptr<Backend>> {
        auto fake = std::make_unique<FakeBackend>();
        gui = fake.get();
        // The fake's address is saved before it is upcast to the Backend interface that the
        // factory's result type promises.
        return std::unique_ptr<Backend>(std::move(fake));
      });
};

// Two tasks posted before initialise and one posted after must all wait for the loop and come out
// as 1, 2, 3. The early ones are handed over first, in the order they were given.
TEST(DeferredBackend, TasksPostedBeforeTheToolkitRunOnItsLoopInOrder) {
  Deferred deferred;
  std::vector<int> ran;
  ASSERT_TRUE(deferred.backend->post([&ran] { ran.push_back(1); }));
  ASSERT_TRUE(deferred.backend->post([&ran] { ran.push_back(2); }));
  EXPECT_EQ(deferred.gui, nullptr) << "posting must not load the toolkit";

  ASSERT_TRUE(deferred.backend->initialise(ShellConfiguration{}));
  ASSERT_NE(deferred.gui, nullptr);
  ASSERT_TRUE(deferred.backend->post([&ran] { ran.push_back(3); }));
  // The post after initialise goes to the loaded toolkit, yet no task, early or late, runs until
  // the loop does.
  EXPECT_TRUE(ran.empty()) << "tasks run on the loop, not at hand-over";
  // Only drain runs the fake's queued tasks, so all three run here, early ones first.
  deferred.gui->drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(DeferredBackend, AnActivationTokenGivenBeforeTheToolkitReachesIt) {
  Deferred deferred;
  // A token set before loading is kept and handed to the toolkit at initialise. One set after
  // loading goes through at once and replaces it.
  deferred.backend->set_activation_token("startup-42_TIME7");
  ASSERT_TRUE(deferred.backend->initialise(ShellConfiguration{}));
  EXPECT_EQ(deferred.gui->activation_token, "startup-42_TIME7");
  deferred.backend->set_activation_token("later");
  EXPECT_EQ(deferred.gui->activation_token, "later");
}

TEST(DeferredBackend, TheToolkitsServicesAreUnavailableUntilItIsLoaded) {
  Deferred deferred;
  // Before initialise, each service call fails instead of loading the toolkit. The window call's
  // error kind is unavailable.
  const auto window = deferred.backend->create_window({}, {}, {}, nullptr);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().kind, ErrorKind::unavailable);
  EXPECT_FALSE(deferred.backend->monitors());
  EXPECT_FALSE(deferred.backend->cursor_position());
  EXPECT_FALSE(deferred.backend->open_url("https://veskaro.ru/"));
  EXPECT_FALSE(deferred.backend->user_folder(UserFolder::downloads));
  bool done = false;
  // The background variant still calls its callback before returning, with a failed status.
  deferred.backend->open_url_in_background("https://veskaro.ru/", [&done](auto status) {
    done = true;
    EXPECT_FALSE(status);
  });
  EXPECT_TRUE(done);
  // This call has no result to check. The later expectation that revealed_downloads holds only
  // a.bin shows that this early path is not queued for the toolkit.
  deferred.backend->reveal_download("/home/u/Downloads/early.bin");

  ASSERT_TRUE(deferred.backend->initialise(ShellConfiguration{}));
  veskaro::shell::WindowSettings main;
  main.label = "main";
  EXPECT_TRUE(deferred.backend->create_window(main, {}, {}, nullptr));
  EXPECT_TRUE(deferred.backend->monitors());
  EXPECT_TRUE(deferred.backend->open_url("https://veskaro.ru/"));
  EXPECT_EQ(deferred.gui->opened_urls, std::vector<std::string>{"https://veskaro.ru/"});
  // A finished download reaches the toolkit's own background reveal, not a reveal at once.
  deferred.backend->reveal_download("/home/u/Downloads/a.bin");
  EXPECT_EQ(deferred.gui->revealed_downloads, std::vector<std::string>{"/home/u/Downloads/a.bin"});
  EXPECT_TRUE(deferred.gui->revealed_paths.empty());
}

TEST(DeferredBackend, AToolkitThatCannotBeLoadedFailsTheBuildWithItsReason) {
  // The factory fails here, so initialise must return its error with the message unchanged. The
  // backend stays unloaded for later calls.
  DeferredBackend backend([]() -> Result<std::unique_ptr<Backend>> {
    return Error{ErrorKind::unavailable, "cannot load /opt/x/libbackend.so: no such file"};
  });
  const auto status = backend.initialise(ShellConfiguration{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "cannot load /opt/x/libbackend.so: no such file");
  EXPECT_FALSE(backend.create_window({}, {}, {}, nullptr));
  bool ready = false;
  backend.run([&ready] { ready = true; });  // no loop to run: returns at once
  // No toolkit was loaded, so run returns without calling its ready callback.
  EXPECT_FALSE(ready);
}

TEST(DeferredBackend, TheSettingsFolderIsKnownBeforeTheToolkitAndStaysTheSame) {
  // The variable is saved first so that it can be put back, or removed if it was unset, before any
  // ASSERT below can end the test early.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/home/ann/settings", 1);
  Deferred deferred;
  // Before initialise, the config folder comes from the environment. After loading, the answer
  // must be the same, because the fake toolkit knows no folders.
  const auto before = deferred.backend->user_folder(UserFolder::config);
  ASSERT_TRUE(deferred.backend->initialise(ShellConfiguration{}));
  const auto after = deferred.backend->user_folder(UserFolder::config);
  if (saved != nullptr) {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(before);
  EXPECT_EQ(*before, "/home/ann/settings");
  ASSERT_TRUE(after) << "the fake knows no folders: the base folders must not come from it";
  EXPECT_EQ(*after, "/home/ann/settings");
}

// A home and no XDG variable set.
BaseFolderEnvironment full_home() {
  // Only home is set. The three XDG fields are empty, which base_folder treats as unset.
  return {.home = "/home/ann", .config_home = {}, .data_home = {}, .cache_home = {}};
}

TEST(BaseFolders, FollowTheXdgRules) {
  const BaseFolderEnvironment full{
      .home = "/home/ann", .config_home = "/cfg", .data_home = "/data", .cache_home = "/cache"};
  const BaseFolderEnvironment bare = full_home();
  // A relative or empty variable counts as unset, so each of these falls back to its default under
  // home, as the last three cases check.
  const BaseFolderEnvironment relative{
      .home = "/home/ann", .config_home = "cfg", .data_home = "", .cache_home = "./cache"};
  struct Case {
    const char* name;
    BaseFolderEnvironment environment;
    UserFolder folder;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"home", bare, UserFolder::home, "/home/ann"},
      {"config from its variable", full, UserFolder::config, "/cfg"},
      {"data from its variable", full, UserFolder::data, "/data"},
      {"cache from its variable", full, UserFolder::cache, "/cache"},
      {"config by default", bare, UserFolder::config, "/home/ann/.config"},
      {"data by default", bare, UserFolder::data, "/home/ann/.local/share"},
      {"cache by default", bare, UserFolder::cache, "/home/ann/.cache"},
      {"a relative config is unset", relative, UserFolder::config, "/home/ann/.config"},
      {"an empty data is unset", relative, UserFolder::data, "/home/ann/.local/share"},
      {"a relative cache is unset", relative, UserFolder::cache, "/home/ann/.cache"},
  };
  // ASSERT stops at the first case that has no answer and prints its name and the error message.
  for (const auto& c : cases) {
    const auto folder = base_folder(c.folder, c.environment);
    ASSERT_TRUE(folder) << c.name << ": " << folder.error().message;
    EXPECT_EQ(*folder, c.expected) << c.name;
  }
}

// Without a home, config answers because its variable is absolute. Data is empty and cache is
// relative, so both are unset, and with no home no default can be built, which gives not_found for
// them and for home itself.
TEST(BaseFolders, WithoutAHomeOnlyAbsoluteVariablesAnswer) {
  const BaseFolderEnvironment homeless{
      .home = {}, .config_home = "/cfg", .data_home = {}, .cache_home = "cache"};
  EXPECT_EQ(*base_folder(UserFolder::config, homeless), "/cfg");
  for (const auto folder : {UserFolder::home, UserFolder::data, UserFolder::cache}) {
    const auto answer = base_folder(folder, homeless);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::not_found);
  }
  // Downloads is not a base folder, so base_folder rejects it with invalid_argument even when a
  // home is known.
  const auto downloads = base_folder(UserFolder::downloads, full_home());
  ASSERT_FALSE(downloads);
  EXPECT_EQ(downloads.error().kind, ErrorKind::invalid_argument);
}

TEST(BackendModule, IsLookedForNextToTheProgramThenWhereItIsInstalled) {
  // The program's own folder comes first. Second is that folder joined with the relative install
  // path, left unnormalised, so its ".." stays in the string.
  EXPECT_EQ(
      veskaro::shell::posix::backend_module_candidates(
          "/usr/bin/veskaro-desktop", "libveskaro-backend-gtk.so", "../lib/veskaro-desktop"),
      (std::vector<std::string>{"/usr/bin/libveskaro-backend-gtk.so",
                                "/usr/bin/../lib/veskaro-desktop/libveskaro-backend-gtk.so"}));
}

class BackendModuleLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test's name so that separate runs and tests
    // never share files. TearDown removes the whole tree.
    folder_ = fs::temp_directory_path() /
              ("veskaro-module-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(BackendModuleLoading, NoModuleAtAnyPlaceNamesEveryPlaceLookedAt) {
  // Neither file exists, and the error must name both paths, one for each place searched.
  const std::vector<std::string> candidates = {(folder_ / "a.so").string(),
                                               (folder_ / "b.so").string()};
  const auto loaded = veskaro::shell::posix::load_backend_module(candidates);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, ErrorKind::not_found);
  EXPECT_NE(loaded.error().message.find(candidates[0]), std::string::npos);
  EXPECT_NE(loaded.error().message.find(candidates[1]), std::string::npos);
}

TEST_F(BackendModuleLoading, AFileThatIsNoLibraryIsNamedWithTheLoadersReason) {
  const auto broken = (folder_ / "libveskaro-backend-gtk.so").string();
  // The file holds plain text, so the dynamic loader refuses it.
  std::ofstream(broken) << "not a shared object";
  // The first place that has a file decides: a broken module is not skipped for another.
  const auto loaded = veskaro::shell::posix::load_backend_module({broken, "/nonexistent.so"});
  ASSERT_FALSE(loaded);
  // rfind from position 0 is a starts-with check. The message must begin with "cannot load", the
  // path and a colon, followed by the loader's own reason.
  EXPECT_EQ(loaded.error().message.rfind("cannot load " + broken + ": ", 0), 0U)
      << loaded.error().message;
}

TEST_F(BackendModuleLoading, ALibraryWithoutTheFactoryIsNoModule) {
  // Any real shared object without the factory: the C++ runtime this test runs on.
  Dl_info info{};
  // dladdr maps the address of std::terminate to the shared object that contains it, which yields
  // the path of a real library. A return of 0 means no object was found.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
  const std::string library = info.dli_fname;
  // This library loads but lacks the factory symbol, so the error must call it no backend module.
  const auto loaded = veskaro::shell::posix::load_backend_module({library});
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message.find("is no backend module"), std::string::npos)
      << loaded.error().message;
}

}  // namespace
