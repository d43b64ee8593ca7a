/*
 * Tests the default page commands by calling each handler by name with strictly decoded argument
 * text, as the core would. RecordingHost supplies the real configuration, a fixed downloads folder
 * and working folder, and collects every message sent to a page. Commands registers the defaults
 * in its own table. After each successful listen it waits on DefaultCommands::wait_for_events,
 * whose callback records a batch and waits again. The tests cover application facts, path rules,
 * event routing between windows, resource ownership by label, refusal of malformed input and
 * CommandTable's duplicate rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "commands/command_table.hpp"
#include "commands/default_commands.hpp"
#include "config/shell_configuration.hpp"

namespace {

using veskaro::shell::ErrorKind;
using veskaro::shell::Result;
using veskaro::shell::Status;
using veskaro::shell::UserFolder;
namespace c = veskaro::shell::commands;

// The application as the commands see it: the real configuration, a fixed working folder and
// a record of what each page was sent (filled by Commands, waiting as a page's channel does).
class RecordingHost final : public c::CommandHost {
 public:
  // value() assumes the shipped configuration always builds; the configuration tests check that it
  // does.
  RecordingHost() : configuration_(veskaro::make_shell_configuration().value()) {}

  const veskaro::shell::ShellConfiguration& configuration() const override {
    return configuration_;
  }
  // Only downloads resolves, to a fixed folder; every other folder reports not_found.
  Result<std::string> user_folder(UserFolder folder) const override {
    if (folder == UserFolder::downloads) {
      return std::string("/home/u/Downloads");
    }
    return veskaro::shell::Error{ErrorKind::not_found, "no such folder here"};
  }
  // A fixed working folder, so path:resolve of "x" yields "/work/x".
  Result<std::string> current_directory() const override { return std::string("/work"); }
  // Label and message text pairs, kept in the order they were delivered.
  std::vector<std::pair<std::string, std::string>> sent;

  // A copy installed from a package answers differently from the build tree's.
  veskaro::shell::ShellConfiguration& configuration_mut() { return configuration_; }

 private:
  // A copy owned by this host, so configuration_mut can change one test's answers without touching
  // another's.
  veskaro::shell::ShellConfiguration configuration_;
};

// The default commands in a table of their own, called the way the core calls them: found by
// name, their argument text decoded strictly. Each window here has one document, which waits for
// its events once it listens and records them with the host.
class Commands {
 public:
  // The table must accept every default command at once; a duplicate name among them fails this
  // EXPECT in every test.
  explicit Commands(RecordingHost& host) : defaults(host), host_(host) {
    EXPECT_TRUE(table_.add(defaults.commands()).ok());
  }
  // Follows the core's path: an unknown name is not_found. Otherwise run_page_command decodes the
  // text and calls the handler with a null AppHandle, the given label and the one fixed document.
  Result<std::string> call(std::string_view label, std::string_view command,
                           std::string_view args) {
    const auto* handler = table_.find(command);
    if (handler == nullptr) {
      return veskaro::shell::Error{ErrorKind::not_found, "no such command"};
    }
    auto answer = c::run_page_command(
        *handler, {.app = veskaro::shell::AppHandle(nullptr), .label = label, .document = DOCUMENT},
        args);
    // Waiting starts only after a listen succeeds, as a listening page would. A refused listen
    // leaves nothing waiting.
    if (answer && (command == "event:listen" || command == "app:listen")) {
      wait(std::string(label));
    }
    return answer;
  }

  c::DefaultCommands defaults;

 private:
  static constexpr std::string_view DOCUMENT = "document";

  // Each batch must parse as a JSON array, and every element is recorded against the label. The
  // callback then calls wait again so later batches are recorded too. A batch that is not an array
  // ends the waiting for that label.
  void wait(const std::string& label) {
    defaults.wait_for_events({.label = label, .document = std::string(DOCUMENT)},
                             [this, label](const std::string& batch) {
                               const auto messages = nlohmann::json::parse(batch);
                               if (!messages.is_array()) {
                                 return;
                               }
                               for (const auto& message : messages) {
                                 host_.sent.emplace_back(label, message.dump());
                               }
                               wait(label);
                             });
  }

  RecordingHost& host_;
  c::CommandTable table_;
};

// On an error the test fails, and null JSON is returned, so the comparison still has a value.
nlohmann::json reply(const Result<std::string>& result) {
  EXPECT_TRUE(result.ok()) << result.error().message;
  return result.ok() ? nlohmann::json::parse(*result) : nlohmann::json();
}

// Each query answers the same for empty text and for "{}", but any extra member is
// invalid_argument. From the build tree, app:bundle_type answers null.
TEST(DefaultCommands, ApplicationInformation) {
  RecordingHost host;
  Commands commands(host);
  const std::pair<const char*, nlohmann::json> cases[] = {
      {"app:name", "Veskaro"},
      {"app:version", "1.0.3"},
      {"app:identifier", "ru.veskaro.desktop"},
      {"app:bundle_type", nullptr},
      {"app:shell_version", std::string(c::SHELL_VERSION)},
      {"app:supports_multiple_windows", true},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(reply(commands.call("main", command, "")), expected) << command;
    EXPECT_EQ(reply(commands.call("main", command, "{}")), expected) << command;
    const auto extra = commands.call("main", command, R"({"x":1})");
    ASSERT_FALSE(extra.ok()) << command;
    EXPECT_EQ(extra.error().kind, ErrorKind::invalid_argument);
  }
}

// A bundle_type set in the host's configuration is what app:bundle_type returns.
TEST(DefaultCommands, BundleTypeAnswersHowThisCopyWasPackaged) {
  RecordingHost packaged;
  packaged.configuration_mut().package.bundle_type = "deb";
  Commands commands(packaged);
  EXPECT_EQ(reply(commands.call("main", "app:bundle_type", "")), "deb");
}

// path:join normalises while joining: a, b, ../c gives a/c because ".." cancels b. path:normalize
// of /a//./b/.. collapses the double slash, drops "." and cancels b to give /a.
TEST(DefaultCommands, PathsUseTheNativeRulesAndTheWorkingFolder) {
#if defined(_WIN32)
  GTEST_SKIP() << "the expected texts are POSIX paths";
#endif
  RecordingHost host;
  Commands commands(host);
  EXPECT_EQ(reply(commands.call("main", "path:join", R"({"paths":["a","b","../c"]})")), "a/c");
  EXPECT_EQ(reply(commands.call("main", "path:resolve", R"({"paths":["x"]})")), "/work/x");
  EXPECT_EQ(reply(commands.call("main", "path:basename", R"({"path":"/a/b.txt"})")), "b.txt");
  EXPECT_EQ(reply(commands.call("main", "path:extname", R"({"path":"/a/b.txt"})")), ".txt");
  EXPECT_EQ(reply(commands.call("main", "path:dirname", R"({"path":"/a/b.txt"})")), "/a");
  EXPECT_EQ(reply(commands.call("main", "path:is_absolute", R"({"path":"a"})")), false);
  EXPECT_EQ(reply(commands.call("main", "path:normalize", R"({"path":"/a//./b/.."})")), "/a");
  EXPECT_EQ(reply(commands.call("main", "path:resolve_directory", R"({"directory":"downloads"})")),
            "/home/u/Downloads");
  const auto unknown = commands.call("main", "path:resolve_directory", R"({"directory":"..."})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().message.find("'directory'"), std::string::npos);
}

// main listens twice and side once on cart/changed, while other listens on another event. An emit
// from side reaches main once and side itself once, and nothing reaches other. emit_to reaches
// only the named window, with a null payload when none is given.
TEST(DefaultCommands, EventsReachEveryListeningWindowOnce) {
  RecordingHost host;
  Commands commands(host);
  const auto first = reply(commands.call("main", "event:listen", R"({"event":"cart/changed"})"));
  (void)reply(commands.call("main", "event:listen", R"({"event":"cart/changed"})"));
  (void)reply(commands.call("side", "event:listen", R"({"event":"cart/changed"})"));
  (void)reply(commands.call("other", "event:listen", R"({"event":"other"})"));

  (void)reply(commands.call("side", "event:emit", R"({"event":"cart/changed","payload":{"n":2}})"));
  ASSERT_EQ(host.sent.size(), 2U);
  EXPECT_EQ(host.sent[0].first, "main");
  EXPECT_EQ(host.sent[1].first, "side");
  EXPECT_EQ(nlohmann::json::parse(host.sent[0].second),
            (nlohmann::json{
                {"kind", "veskaro-event"}, {"event", "cart/changed"}, {"payload", {{"n", 2}}}}));

  host.sent.clear();
  (void)reply(commands.call("main", "event:emit_to", R"({"label":"side","event":"cart/changed"})"));
  ASSERT_EQ(host.sent.size(), 1U);
  EXPECT_EQ(host.sent[0].first, "side");
  EXPECT_TRUE(nlohmann::json::parse(host.sent[0].second)["payload"].is_null());

  // Another window cannot remove main's listener; main can, once.
  const auto id = nlohmann::json{{"id", first}}.dump();
  EXPECT_EQ(commands.call("side", "event:unlisten", id).error().kind, ErrorKind::not_found);
  EXPECT_TRUE(commands.call("main", "event:unlisten", id).ok());
  EXPECT_EQ(commands.call("main", "event:unlisten", id).error().kind, ErrorKind::not_found);

  // forget_page removes side's listeners. main still has its second listener, since only the first
  // was unlistened.
  commands.defaults.forget_page("side");
  host.sent.clear();
  (void)reply(commands.call("main", "event:emit", R"({"event":"cart/changed"})"));
  ASSERT_EQ(host.sent.size(), 1U);  // main's second listener; side is gone
  EXPECT_EQ(host.sent[0].first, "main");
}

// Names under app: can neither be emitted nor listened for through the event commands, and
// app:listen refuses other names. Only emit_application_event delivers, here the payload "dark" to
// main's one app listener.
TEST(DefaultCommands, ApplicationEventsComeOnlyFromTheNativeSide) {
  RecordingHost host;
  Commands commands(host);
  (void)reply(commands.call("main", "app:listen", R"({"event":"app:theme-changed"})"));
  for (const char* command : {"event:emit", "event:listen"}) {
    const auto spoof = commands.call("main", command, R"({"event":"app:theme-changed"})");
    ASSERT_FALSE(spoof.ok()) << command;
    EXPECT_EQ(spoof.error().kind, ErrorKind::invalid_argument);
  }
  EXPECT_FALSE(commands.call("main", "app:listen", R"({"event":"cart/changed"})").ok());
  EXPECT_TRUE(host.sent.empty());
  commands.defaults.emit_application_event(c::THEME_CHANGED_EVENT, "dark");
  ASSERT_EQ(host.sent.size(), 1U);
  EXPECT_EQ(nlohmann::json::parse(host.sent[0].second)["payload"], "dark");
}

// A handle belongs to the label that added it. Any other label gets not_found, the same as for a
// handle already closed. forget_page drops all of one label's handles.
TEST(DefaultCommands, ResourcesCloseOnlyTheCallersOwnHandles) {
  RecordingHost host;
  Commands commands(host);
  const auto handle = commands.defaults.resources().add("main", 42);
  const auto args = nlohmann::json{{"handle", handle}}.dump();
  EXPECT_EQ(commands.call("side", "resources:close", args).error().kind, ErrorKind::not_found);
  EXPECT_TRUE(commands.call("main", "resources:close", args).ok());
  EXPECT_EQ(commands.call("main", "resources:close", args).error().kind, ErrorKind::not_found);
  EXPECT_EQ(commands.defaults.resources().size(), 0U);

  // A page that goes away leaves nothing behind.
  (void)commands.defaults.resources().add("main", 1);
  (void)commands.defaults.resources().add("side", 2);
  commands.defaults.forget_page("main");
  EXPECT_EQ(commands.defaults.resources().size(), 1U);
}

// Whatever a page sends to any command handled here, the answer is a value: a result or an
// invalid_argument / not_found error, never a crash.
TEST(DefaultCommands, BadInputIsRefusedCleanly) {
  RecordingHost host;
  Commands commands(host);
  // deep nests 100000 arrays. huge carries MAX_ARGUMENTS_BYTES letters plus the JSON around them,
  // so it exceeds the argument limit. The last input is one byte over MAX_TEXT_BYTES.
  const std::string deep = "{\"paths\":" + std::string(100000, '[') + "}";
  const std::string huge = "{\"path\":\"" + std::string(c::MAX_ARGUMENTS_BYTES, 'a') + "\"}";
  const std::string bad_inputs[] = {
      "{",
      "[]",
      "7",
      "\"x\"",
      R"({"path":1})",
      R"({"paths":"a"})",
      R"({"paths":[1]})",
      R"({"event":""})",
      R"({"event":"a b"})",
      R"({"event":null})",
      R"({"id":-1})",
      R"({"id":1.5})",
      R"({"id":"1"})",
      R"({"handle":1e400})",
      R"({"handle":0})",
      R"({"directory":{}})",
      R"({"label":[]})",
      deep,
      huge,
      "{\"path\":\"" + std::string(c::MAX_TEXT_BYTES + 1, 'a') + "\"}",
  };
  // Every default command gets every input. Success is allowed; only a failure's kind is checked,
  // and the message shows the first 40 characters of the input.
  for (const auto& command : commands.defaults.commands()) {
    for (const auto& input : bad_inputs) {
      const auto result = commands.call("main", command.name, input);
      if (!result.ok()) {
        EXPECT_TRUE(result.error().kind == ErrorKind::invalid_argument ||
                    result.error().kind == ErrorKind::not_found)
            << command.name << " " << input.substr(0, 40);
      }
    }
  }
}

// add is all-or-nothing: a group with a clash adds none of its names, so b:new stays absent after
// each refusal. find matches exactly, so a prefix, a case change, a trailing space or an empty
// name all miss.
TEST(CommandTable, GivesEachNameOneHandler) {
  const auto answering = [](int n) {
    return
        [n](const veskaro::shell::PageCaller& /*caller*/,
            const c::Arguments& /*args*/) -> Result<nlohmann::json> { return nlohmann::json(n); };
  };
  c::CommandTable table;
  const std::vector<veskaro::shell::PageCommand> first = {{"a:one", answering(1)},
                                                          {"a:two", answering(2)}};
  ASSERT_TRUE(table.add(first).ok());
  const struct {
    const char* name;
    std::vector<veskaro::shell::PageCommand> group;
  } refused[] = {
      {"a name already in the table", {{"b:new", answering(3)}, {"a:one", answering(4)}}},
      {"a name twice in one group", {{"b:new", answering(3)}, {"b:new", answering(4)}}},
  };
  for (const auto& r : refused) {
    const auto added = table.add(r.group);
    ASSERT_FALSE(added.ok()) << r.name;
    EXPECT_NE(added.error().message.find("is defined twice"), std::string::npos) << r.name;
    EXPECT_EQ(table.find("b:new"), nullptr) << r.name << ": nothing of the group is added";
  }
  ASSERT_NE(table.find("a:one"), nullptr);
  const auto* kept = table.find("a:one");
  // The handler's JSON number 1 comes back from run_page_command as the text "1".
  EXPECT_EQ(
      *c::run_page_command(*kept, {veskaro::shell::AppHandle(nullptr), "main", "document"}, ""),
      "1");
  for (const char* unknown : {"a:on", "A:ONE", "a:one ", ""}) {
    EXPECT_EQ(table.find(unknown), nullptr) << unknown;
  }
}

}  // namespace
