/*
 * Tests for reading, writing and round-tripping the window state file, a JSON object that maps
 * labels to records of ten members plus an optional zoom. Parser tests build texts with record()
 * and members_with(), pass them to parse_state_file, and check which layouts are accepted, how
 * labels are decoded and ordered, and that every fault is rejected as invalid_argument. Writer
 * tests fix the exact serialised text and check that parsing it back gives an equal table. Disk
 * tests run in a fixture that makes a fresh temporary folder per test and deletes it afterwards,
 * and cover write_state_file, read_state_file, the file size bound and the removal of leftovers
 * from an interrupted save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform_files.hpp"
#include "temp_folder.hpp"
#include "window_state/state_file.hpp"

namespace {

using veskaro::shell::ErrorKind;
using veskaro::shell::SavedWindowState;
using veskaro::shell::window_state::parse_state_file;
using veskaro::shell::window_state::read_state_file;
using veskaro::shell::window_state::serialise_state_file;
using veskaro::shell::window_state::StateTable;
using veskaro::shell::window_state::write_state_file;

// A whole record with the given members replaced or added after the ten known ones.
std::string record(const std::string& members = R"("width": 800, "height": 600, "x": 10,
    "y": 20, "prev_x": 1, "prev_y": 2, "maximized": false, "visible": true,
    "decorated": true, "fullscreen": false)") {
  // The default members carry the same values as RECORD, so any table parsed from a plain record()
  // must compare equal to RECORD.
  return "{" + members + "}";
}

// Expected value of every default record(). Fields not named here, such as zoom, keep their
// defaults; the zoom tests expect a record read without a zoom to equal this.
const SavedWindowState RECORD{.width = 800,
                              .height = 600,
                              .x = 10,
                              .y = 20,
                              .prev_x = 1,
                              .prev_y = 2,
                              .maximized = false,
                              .visible = true,
                              .decorated = true,
                              .fullscreen = false};

// The ten members with one of them given another value text (or left out when empty).
std::string members_with(const std::string& name, const std::string& value) {
  // Values match RECORD and are listed in the order the writer emits them.
  const std::vector<std::pair<std::string, std::string>> members = {{"width", "800"},
                                                                    {"height", "600"},
                                                                    {"x", "10"},
                                                                    {"y", "20"},
                                                                    {"prev_x", "1"},
                                                                    {"prev_y", "2"},
                                                                    {"maximized", "false"},
                                                                    {"visible", "true"},
                                                                    {"decorated", "true"},
                                                                    {"fullscreen", "false"}};
  std::string text;
  for (const auto& [member, text_value] : members) {
    // An empty name matches no member, so members_with("", "") yields all ten unchanged. An empty
    // value drops the named member: members_with("width", "") gives nine members starting with
    // "height".
    const std::string& chosen = member == name ? value : text_value;
    if (chosen.empty()) {
      continue;
    }
    // A comma goes only before the second and later members, so dropping the first member leaves
    // no leading comma.
    text += (text.empty() ? "" : ",") + ("\"" + member + "\":" + chosen);
  }
  return text;
}

// Every case spells the same single record differently: indentation, no spaces at all, surrounding
// CR/LF/tab, reversed member order, and unknown members of every JSON type. Each must parse to one
// "main" entry equal to RECORD, so only structure matters and unknown members are skipped.
TEST(StateFileReader, AcceptsAnyLayoutOfTheSameStructure) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"pretty", "{\n  \"main\": " + record() + "\n}"},
      {"compact", "{\"main\":" + record(members_with("", "")) + "}"},
      {"white space around", " \r\n\t{\"main\":" + record() + "} \n\t "},
      {"members in another order",
       R"({"main":{"fullscreen":false,"decorated":true,"visible":true,"maximized":false,)"
       R"("prev_y":2,"prev_x":1,"y":20,"x":10,"height":600,"width":800}})"},
      {"extra members of every kind",
       "{\"main\":" +
           record(members_with("", "") +
                  R"(,"extra":null,"list":[1,[2,{"a":{}}]],"obj":{"b":"c"},"f":1.5,"s":"t")") +
           "}"},
  };
  for (const auto& c : cases) {
    // Tags any failure below with the case name, because the loop runs every case in one test.
    SCOPED_TRACE(c.name);
    const auto table = parse_state_file(c.text);
    // On failure, prints the parser's message so the rejected case can be seen.
    ASSERT_TRUE(table.ok()) << table.error().message;
    ASSERT_EQ(table->entries().size(), 1U);
    EXPECT_EQ(table->entries()[0].first, "main");
    EXPECT_EQ(table->entries()[0].second, RECORD);
  }
}

// Each member is pushed to its limit: width to 4294967295, the largest 32-bit unsigned value; x
// and y to the signed 32-bit minimum and maximum. "-0" is accepted and reads as 0.
TEST(StateFileReader, ReadsTheWholeRangeOfEveryMember) {
  const auto table = parse_state_file(
      R"({"edge":{"width":4294967295,"height":0,"x":-2147483648,"y":2147483647,)"
      R"("prev_x":-0,"prev_y":-1,"maximized":true,"visible":false,"decorated":false,)"
      R"("fullscreen":true}})");
  ASSERT_TRUE(table.ok()) << table.error().message;
  // The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit in int
  // before it is negated.
  EXPECT_EQ(*table->find("edge"), (SavedWindowState{.width = 4294967295U,
                                                    .height = 0,
                                                    .x = -2147483647 - 1,
                                                    .y = 2147483647,
                                                    .prev_x = 0,
                                                    .prev_y = -1,
                                                    .maximized = true,
                                                    .visible = false,
                                                    .decorated = false,
                                                    .fullscreen = true}));
}

TEST(StateFileReader, KeepsLabelsInFileOrderWithEscapesDecoded) {
  const auto table = parse_state_file("{\"zeta\":" + record() + ",\"a\\\"b\\u00e9\":" + record() +
                                      ",\"main\":" + record() + ",\"\":" + record() + "}");
  ASSERT_TRUE(table.ok()) << table.error().message;
  ASSERT_EQ(table->entries().size(), 4U);
  EXPECT_EQ(table->entries()[0].first, "zeta");
  EXPECT_EQ(table->entries()[1].first, "a\"b\xC3\xA9");
  EXPECT_EQ(table->entries()[2].first, "main");
  EXPECT_EQ(table->entries()[3].first, "");
}

// "{}" is a valid file with no windows, not an error.
TEST(StateFileReader, AnEmptyObjectIsAnEmptyTable) {
  const auto table = parse_state_file("{}");
  ASSERT_TRUE(table.ok());
  EXPECT_TRUE(table->empty());
}

// One list covers malformed JSON, a top level that is not an object, trailing content, records
// that are not objects, missing or duplicated members and labels, wrong types, out-of-range
// numbers, and bad UTF-8 or control characters. A single bad record fails the whole file, not only
// that entry.
TEST(StateFileReader, RejectsEveryKindOfFault) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty text", ""},
      {"only white space", "  \n"},
      {"invalid JSON", "{\"main\":" + record() + ","},
      {"truncated", "{\"main\":{\"width\":800,\"hei"},
      {"comment", "// saved\n{}"},
      {"array at the top", "[" + record() + "]"},
      {"number at the top", "42"},
      {"string at the top", "\"main\""},
      {"null at the top", "null"},
      {"two objects", "{}{}"},
      {"text after the object", "{} x"},
      {"record is not an object", R"({"main":[1,2]})"},
      {"record is a number", R"({"main":1})"},
      {"record is null", R"({"main":null})"},
      {"missing fullscreen", "{\"main\":{" + members_with("fullscreen", "") + "}}"},
      {"missing width", "{\"main\":{" + members_with("width", "") + "}}"},
      {"duplicated member", "{\"main\":{" + members_with("", "") + ",\"x\":10}}"},
      {"duplicated extra member", "{\"main\":{" + members_with("", "") + ",\"e\":1,\"e\":1}}"},
      {"duplicated label", "{\"main\":" + record() + ",\"main\":" + record() + "}"},
      {"one bad record among good ones",
       "{\"a\":" + record() + ",\"main\":{" + members_with("visible", "1") + "}}"},
      {"width as text", "{\"main\":{" + members_with("width", "\"800\"") + "}}"},
      {"width as fraction", "{\"main\":{" + members_with("width", "800.0") + "}}"},
      {"width with exponent", "{\"main\":{" + members_with("width", "8e2") + "}}"},
      {"width null", "{\"main\":{" + members_with("width", "null") + "}}"},
      {"width as object", "{\"main\":{" + members_with("width", "{}") + "}}"},
      {"width as array", "{\"main\":{" + members_with("width", "[800]") + "}}"},
      {"width as boolean", "{\"main\":{" + members_with("width", "true") + "}}"},
      {"maximized as number", "{\"main\":{" + members_with("maximized", "0") + "}}"},
      {"maximized as text", "{\"main\":{" + members_with("maximized", "\"false\"") + "}}"},
      {"negative width", "{\"main\":{" + members_with("width", "-1") + "}}"},
      {"width above 32 bits", "{\"main\":{" + members_with("width", "4294967296") + "}}"},
      {"x above 32 bits", "{\"main\":{" + members_with("x", "2147483648") + "}}"},
      {"x below 32 bits", "{\"main\":{" + members_with("x", "-2147483649") + "}}"},
      {"prev_y beyond 64 bits",
       "{\"main\":{" + members_with("prev_y", "99999999999999999999999") + "}}"},
      {"height far beyond 64 bits",
       "{\"main\":{" + members_with("height", std::string(400, '9')) + "}}"},
      {"number overflowing a double", "{\"main\":{" + members_with("y", "1e400") + "}}"},
      {"invalid UTF-8 in a label", "{\"ma\xFFin\":" + record() + "}"},
      {"overlong UTF-8 in a label", "{\"\xC0\xAF\":" + record() + "}"},
      {"lone surrogate escape in a label", "{\"\\ud800\":" + record() + "}"},
      {"invalid UTF-8 in an extra member",
       "{\"main\":{" + members_with("", "") + ",\"e\":\"\xED\xA0\x80\"}}"},
      {"raw control character in a label", "{\"ma\x01in\":" + record() + "}"},
      {"NUL before the end", std::string("{}\0", 3)},
  };
  // Each case must fail with kind invalid_argument and a non-empty message. Integer members accept
  // only plain integer literals: 800.0 and 8e2 are refused even though they equal 800.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = parse_state_file(c.text);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().kind, ErrorKind::invalid_argument);
    EXPECT_FALSE(table.error().message.empty());
  }
}

// A million nested brackets inside a member that is skipped must still parse. The unclosed forms
// at the top level must return a failure.
TEST(StateFileReader, SurvivesDeepNesting) {
  constexpr std::size_t DEPTH = 1'000'000;
  // Well formed, deep inside a member that is skipped: accepted.
  const std::string deep = std::string(DEPTH, '[') + std::string(DEPTH, ']');
  const auto skipped =
      parse_state_file("{\"main\":{" + members_with("", "") + ",\"deep\":" + deep + "}}");
  ASSERT_TRUE(skipped.ok()) << skipped.error().message;
  EXPECT_EQ(*skipped->find("main"), RECORD);

  // Never closed, and at the top: rejected.
  EXPECT_FALSE(parse_state_file(std::string(DEPTH, '[')).ok());
  EXPECT_FALSE(parse_state_file(std::string(DEPTH, '{')).ok());
  std::string objects;
  // Each "{\"a\":" opens one more object that is never closed: 125,000 levels here.
  for (std::size_t i = 0; i < DEPTH / 8; ++i) {
    objects += "{\"a\":";
  }
  EXPECT_FALSE(parse_state_file(objects).ok());
}

// Appends labels w0, w1, … each with a default record until the text reaches 10 MiB, then adds
// "main". After the loop, label holds the count of w entries, so the table must hold label + 1
// entries, and w0 must still come first.
TEST(StateFileReader, ReadsATenMegabyteFile) {
  constexpr std::size_t TEN_MEGABYTES = std::size_t{10} * 1024 * 1024;
  std::string text = "{";
  std::size_t label = 0;
  while (text.size() < TEN_MEGABYTES) {
    text += "\"w" + std::to_string(label++) + "\":" + record() + ",";
  }
  text += "\"main\":" + record() + "}";
  const auto table = parse_state_file(text);
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(table->entries().size(), label + 1);
  EXPECT_EQ(*table->find("main"), RECORD);
  EXPECT_EQ(table->entries().front().first, "w0");

  // The last '}' becomes ',', so the length stays the same and only the unterminated object can
  // cause the rejection.
  text.back() = ',';  // the same size, cut off before its end
  EXPECT_FALSE(parse_state_file(text).ok());
}

TEST(StateFileWriter, WritesTheExactLayout) {
  StateTable table;
  table.set("main", SavedWindowState{.width = 1280,
                                     .height = 840,
                                     .x = -8,
                                     .y = 31,
                                     .prev_x = 100,
                                     .prev_y = -2147483647 - 1,
                                     .maximized = true,
                                     .visible = true,
                                     .decorated = false,
                                     .fullscreen = false});
  // Only width is set; the expected text shows the defaults of the other fields (zeros, false, and
  // true for visible and decorated).
  table.set("a\"b\\\n\xC3\xA9", SavedWindowState{.width = 4294967295U});
  EXPECT_EQ(serialise_state_file(table),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 840,\n"
            "    \"x\": -8,\n"
            "    \"y\": 31,\n"
            "    \"prev_x\": 100,\n"
            "    \"prev_y\": -2147483648,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"a\\\"b\\\\\\n\xC3\xA9\": {\n"
            "    \"width\": 4294967295,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(StateFileWriter, WritesAnEmptyTableAsBraces) {
  // An empty table is written as bare braces with no newlines.
  EXPECT_EQ(serialise_state_file(StateTable{}), "{}");
}

// Unknown members read from a file are not written back, and label order survives. A second read
// and write gives identical text, so writing depends only on the table.
TEST(StateFileWriter, WritesBackWhatItReadsInTheSameOrderDroppingExtras) {
  const auto read = parse_state_file("{\"z\":" + record() + ",\"main\":{" + members_with("", "") +
                                     ",\"extra\":[1]},\"b\":" + record() + "}");
  ASSERT_TRUE(read.ok());
  const std::string written = serialise_state_file(*read);
  EXPECT_EQ(written.find("extra"), std::string::npos);
  EXPECT_LT(written.find("\"z\""), written.find("\"main\""));
  EXPECT_LT(written.find("\"main\""), written.find("\"b\""));
  const auto again = parse_state_file(written);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *read);
  EXPECT_EQ(serialise_state_file(*again), written);
}

// A private folder under the test's temporary directory, removed afterwards.
class StateFileOnDisk : public ::testing::Test {
 protected:
  // An ASSERT failure in SetUp stops the test body from running against an empty path.
  void SetUp() override {
    folder_ = veskaro::testing_support::make_temp_folder("window-state-test");
    ASSERT_FALSE(folder_.empty());
  }
  // Removes the folder with everything the test created in it, including any leftover temporary
  // files.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Lists the direct entries of a folder in iteration order, without sorting. The tests use it to
  // prove that a save leaves no extra files behind.
  [[nodiscard]] std::vector<std::string> names_in(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Reads the whole file as raw bytes, so the comparisons see exactly what was written.
  static std::string contents_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream truncates the file, writes, and is closed at the end of the statement,
    // so the text is on disk before the next line.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path folder_;
};

// The two intermediate folders do not exist yet and must be created by the write. Afterwards the
// target is the only entry in its folder, so no temporary file remains.
TEST_F(StateFileOnDisk, WritesIntoMissingFoldersAndReadsBack) {
  const auto path = folder_ / "config" / "ru.veskaro.desktop" / ".window-state.json";
  StateTable table;
  table.set("main", RECORD);
  ASSERT_TRUE(write_state_file(path.string(), table).ok());
  EXPECT_EQ(contents_of(path), serialise_state_file(table));
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{".window-state.json"});
  const auto read = read_state_file(path.string());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, table);
}

// A 4096-byte old file must be replaced entirely, not overwritten from the start, which would
// leave trailing x bytes after "{}".
TEST_F(StateFileOnDisk, ReplacesTheOldFileWhole) {
  const auto path = folder_ / ".window-state.json";
  put(path, std::string(4096, 'x'));
  ASSERT_TRUE(write_state_file(path.string(), StateTable{}).ok());
  EXPECT_EQ(contents_of(path), "{}");
  EXPECT_EQ(names_in(folder_).size(), 1U);
}

TEST_F(StateFileOnDisk, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  // The name is taken by a folder with content, so the final step cannot happen.
  const auto path = folder_ / ".window-state.json";
  // A non-empty folder with the target's name makes the final rename fail. The folder and its
  // content must survive, and no temporary file may be left beside it.
  std::filesystem::create_directories(path / "kept");
  const auto written = write_state_file(path.string(), StateTable{});
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{".window-state.json"});

  // The folder cannot be made because a file holds its name: nothing at all is written.
  put(folder_ / "file", "old");
  // Here the parent path is an existing file, so the folder cannot be created. The write fails and
  // the file keeps its old text.
  EXPECT_FALSE(write_state_file((folder_ / "file" / "state.json").string(), StateTable{}).ok());
  EXPECT_EQ(contents_of(folder_ / "file"), "old");
}

// Covers reasons a read fails: a missing file, including one whose folder is missing, gives
// not_found; a FIFO, a device and a folder are refused; a truncated JSON text gives
// invalid_argument.
TEST_F(StateFileOnDisk, ReportsWhyAFileCannotBeRead) {
  const auto missing = read_state_file((folder_ / "none" / ".window-state.json").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::not_found);

#if !defined(_WIN32)
  const auto fifo = folder_ / "fifo";
  // Creates a FIFO with owner read/write. Opening it for reading could block until a writer
  // appears, which the reader must avoid.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto from_fifo = read_state_file(fifo.string());  // must not wait for a writer
  ASSERT_FALSE(from_fifo.ok());
#else
  // On Windows, "NUL" names a device, not a regular file.
  EXPECT_FALSE(read_state_file("NUL").ok());  // a device, not a file
#endif

  // A folder path is refused even though it exists.
  EXPECT_FALSE(read_state_file(folder_.string()).ok());

  put(folder_ / "bad.json", "{\"main\":");
  const auto bad = read_state_file((folder_ / "bad.json").string());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::invalid_argument);
}

// Both files hold valid JSON, so only their size differs. "{}" plus OWN_FILE_LIMIT_BYTES - 2
// spaces is exactly at the limit and is read; one more space puts it one byte over, and it is
// rejected as invalid_argument.
TEST_F(StateFileOnDisk, AFileBeyondTheBoundIsRefusedAsMalformedWhateverItHolds) {
  using veskaro::shell::detail::OWN_FILE_LIMIT_BYTES;
  const auto path = folder_ / ".window-state.json";
  // Valid content padded with white space: only the size decides.
  put(path, "{}" + std::string(OWN_FILE_LIMIT_BYTES - 2, ' '));
  EXPECT_TRUE(read_state_file(path.string()).ok()) << "at the bound";
  put(path, "{}" + std::string(OWN_FILE_LIMIT_BYTES - 1, ' '));
  const auto over = read_state_file(path.string());
  ASSERT_FALSE(over.ok()) << "one byte over";
  EXPECT_EQ(over.error().kind, ErrorKind::invalid_argument);
}

#if !defined(_WIN32)
// According to the expected result, only regular files named after the target plus a dot and
// exactly six letters or digits are removed. Names with five or seven characters, with a '-', with
// another base name, a folder and a symlink all stay.
TEST_F(StateFileOnDisk, LeftoversOfASaveCutShortAreRemovedAndNothingElse) {
  const std::string base = ".window-state.json";
  const auto path = folder_ / base;
  put(path, "{}");
  for (const char* left : {".window-state.json.AbC123", ".window-state.json.zzzzzz"}) {
    // These two are the only leftovers the call should delete; their truncated content does not
    // matter.
    put(folder_ / left, "{\"main\":");
  }
  // Other names, a folder and a link of the right form stay as they are.
  const std::vector<std::string> kept = {".window-state.json",         ".window-state.json.AbC12",
                                         ".window-state.json.AbC1234", ".window-state.json.Ab-123",
                                         "other.json.AbC123",          ".window-state.json.folder",
                                         ".window-state.json.lnk123"};
  for (const auto& name : kept) {
    if (name == ".window-state.json.folder") {
      std::filesystem::create_directory(folder_ / name);
    } else if (name == ".window-state.json.lnk123") {
      std::filesystem::create_symlink(folder_ / "other.json.AbC123", folder_ / name);
    } else if (name != base) {
      put(folder_ / name, "x");
    }
  }
  // Runs the cleanup on its own. The target file itself must keep its "{}" content.
  veskaro::shell::detail::remove_stale_replacements(path.string());
  auto names = names_in(folder_);
  // Both lists are sorted because directory iteration order is not fixed.
  std::ranges::sort(names);
  auto expected = kept;
  std::ranges::sort(expected);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(contents_of(path), "{}");
  // A folder that does not exist is no failure.
  veskaro::shell::detail::remove_stale_replacements((folder_ / "none" / base).string());
}
#endif

}  // namespace

namespace {

// A record without a zoom member reads as zoom 1.0 and still compares equal to RECORD.
TEST(StateFileZoom, AFileWithoutZoomReadsAsOneHundredPercent) {
  const auto table = parse_state_file("{\"main\":" + record() + "}");
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(table->find("main")->zoom, 1.0);
  EXPECT_EQ(*table->find("main"), RECORD);
}

// The accepted cases run from 0.25 to 5.0 and include fractions and exponents, unlike the integer
// members. Values outside that range, zero, negatives, wrong types and a value overflowing a
// double are refused. An empty optional marks a case that must be rejected.
TEST(StateFileZoom, ReadsTheZoomOnTheLadderAndRejectsTheRest) {
  const struct {
    const char* value;
    std::optional<double> zoom;  // nothing: the file is rejected
  } cases[] = {
      {"1.25", 1.25}, {"2", 2.0},    {"0.25", 0.25}, {"5.0", 5.0},  {"1e0", 1.0}, {"0.2", {}},
      {"5.5", {}},    {"0", {}},     {"-1.5", {}},   {"-2", {}},    {"true", {}}, {"\"1.5\"", {}},
      {"null", {}},   {"[1.5]", {}}, {"{}", {}},     {"1e400", {}},
  };
  for (const auto& c : cases) {
    const auto table =
        parse_state_file("{\"main\":{" + members_with("", "") + ",\"zoom\":" + c.value + "}}");
    // Acceptance must match whether a zoom is expected; the value text labels any failure.
    ASSERT_EQ(table.ok(), c.zoom.has_value()) << c.value;
    if (table.ok()) {
      EXPECT_EQ(table->find("main")->zoom, *c.zoom) << c.value;
    } else {
      EXPECT_EQ(table.error().kind, ErrorKind::invalid_argument) << c.value;
    }
  }
  // A repeated zoom is refused like any other duplicated member.
  EXPECT_FALSE(
      parse_state_file("{\"main\":{" + members_with("", "") + ",\"zoom\":1.5,\"zoom\":1.5}}").ok())
      << "a duplicated zoom";
}

// The zoom is written only for the entry whose zoom is not 1.0. find and rfind matching proves
// "zoom" appears once. Reading the text back gives the same table.
TEST(StateFileZoom, WritesTheZoomOnlyWhenItIsNotOneHundredPercent) {
  StateTable table;
  SavedWindowState zoomed = RECORD;
  zoomed.zoom = 1.25;
  table.set("big", zoomed);
  table.set("plain", RECORD);
  const std::string written = serialise_state_file(table);
  // The zoom follows fullscreen as the last member of "big", so fullscreen gains a trailing comma,
  // and "plain" comes right after.
  EXPECT_NE(written.find("    \"fullscreen\": false,\n    \"zoom\": 1.25\n  },\n  \"plain\""),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("zoom"), written.rfind("zoom")) << written;
  const auto again = parse_state_file(written);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, table);
}

}  // namespace
