/*
 * Checks the path helpers against tables of expected answers, with posix and windows rules
 * selected per row. The first table runs every single-path query on one input. The second runs
 * join and resolve on a list of parts, where resolve also gets a working folder. Failure messages
 * name the style and the input, and join inputs are printed part by part in brackets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/paths.hpp"

namespace {

using veskaro::shell::commands::PathStyle;
namespace c = veskaro::shell::commands;

// One input path and its expected answers. The style decides which separators, drive letters and
// UNC roots count.
struct SingleCase {
  PathStyle style;
  const char* path;
  const char* basename;
  const char* dirname;
  const char* extname;
  bool absolute;
  const char* normalized;
};

// The one-letter aliases keep each table row on one line.
constexpr auto P = PathStyle::posix;
constexpr auto W = PathStyle::windows;

// Expected values are node's path.posix / path.win32 answers.
TEST(PathOperations, SinglePathTable) {
  // Posix rows treat a backslash and a drive letter as plain text, and keep a trailing slash
  // through normalize. '..' may climb past a relative start but stops at '/': /a/b/../../../c
  // normalizes to /c. Windows rows accept both separators but emit backslashes. Only one letter
  // before a colon is a drive, and normalize adds '.\' where a segment would otherwise read as a
  // drive or device.
  const SingleCase cases[] = {
      {P, "/home/user/file.txt", "file.txt", "/home/user", ".txt", true, "/home/user/file.txt"},
      {P, "", "", ".", "", false, "."},
      {P, "/", "", "/", "", true, "/"},
      {P, "//", "", "/", "", true, "/"},
      {P, "//a", "a", "//", "", true, "/a"},
      {P, "a/b/../../..", "..", "a/b/../..", "", false, ".."},
      {P, "./a/./b/", "b", "./a/.", "", false, "a/b/"},
      {P, "a/", "a", ".", "", false, "a/"},
      {P, ".profile", ".profile", ".", "", false, ".profile"},
      {P, "archive.tar.gz", "archive.tar.gz", ".", ".gz", false, "archive.tar.gz"},
      {P, "name.", "name.", ".", ".", false, "name."},
      {P, "..", "..", ".", "", false, ".."},
      {P, "a\\b", "a\\b", ".", "", false, "a\\b"},  // a backslash is an ordinary character
      {P, "C:\\x", "C:\\x", ".", "", false, "C:\\x"},
      {P, "/a/b/../../../c", "c", "/a/b/../../..", "", true, "/c"},
      {P, "\xd0\xb4\xd0\xbe\xd0\xba.md", "\xd0\xb4\xd0\xbe\xd0\xba.md", ".", ".md", false,
       "\xd0\xb4\xd0\xbe\xd0\xba.md"},
      {W, "C:\\Users\\me\\file.txt", "file.txt", "C:\\Users\\me", ".txt", true,
       "C:\\Users\\me\\file.txt"},
      {W, "c:/Users/me/", "me", "c:/Users", "", true, "c:\\Users\\me\\"},  // drive case kept
      {W, "C:", "", "C:", "", false, "C:."},
      {W, "C:\\", "", "C:\\", "", true, "C:\\"},
      {W, "C:file.txt", "file.txt", "C:", ".txt", false, "C:file.txt"},
      {W, "C:..\\..\\x", "x", "C:..\\..", "", false, "C:..\\..\\x"},
      {W, "C:\\..\\..\\x", "x", "C:\\..\\..", "", true, "C:\\x"},
      {W, "\\\\server\\share", "share", "\\\\server\\share", "", true, "\\\\server\\share\\"},
      {W, "\\\\server\\share\\dir\\f.md", "f.md", "\\\\server\\share\\dir", ".md", true,
       "\\\\server\\share\\dir\\f.md"},
      {W, "//server/share/../..", "..", "//server/share/..", "", true, "\\\\server\\share\\"},
      {W, "\\\\?\\C:\\very\\long", "long", "\\\\?\\C:\\very", "", true, "\\\\?\\C:\\very\\long"},
      {W, "\\\\.\\pipe\\name", "name", "\\\\.\\pipe\\", "", true, "\\\\.\\pipe\\name"},
      {W, "\\", "", "\\", "", true, "\\"},
      {W, "/", "", "/", "", true, "\\"},
      {W, "a/b\\c", "c", "a/b", "", false, "a\\b\\c"},
      {W, "a:b", "b", "a:", "", false, "a:b"},  // relative to drive a's working folder
      {W, "x:y:z", "y:z", "x:", "", false, "x:y:z"},
      {W, "ab:c", "ab:c", ".", "", false, "ab:c"},  // only one letter before the colon is a drive
      {W, "..\\a:", "a:", "..", "", false, ".\\..\\a:"},  // ".\" keeps "a:" from reading as a drive
      {W, "CON:x", "CON:x", ".", "", false, ".\\CON:x"},  // nor a device name
      {W, "com1:", "com1:", ".", "", false, ".\\com1:."},
  };
  for (const auto& t : cases) {
    // style is only a label for the failure messages.
    const auto style = t.style == P ? "posix " : "windows ";
    EXPECT_EQ(c::path_basename(t.style, t.path), t.basename) << style << t.path;
    EXPECT_EQ(c::path_dirname(t.style, t.path), t.dirname) << style << t.path;
    EXPECT_EQ(c::path_extname(t.style, t.path), t.extname) << style << t.path;
    EXPECT_EQ(c::path_is_absolute(t.style, t.path), t.absolute) << style << t.path;
    EXPECT_EQ(c::path_normalize(t.style, t.path), t.normalized) << style << t.path;
  }
}

// parts feed both join and resolve. cwd is used only by resolve, when no part gives an absolute
// start, and a relative cwd gives a relative result.
struct ManyCase {
  PathStyle style;
  std::vector<std::string> parts;
  const char* cwd;
  std::string joined;
  std::string resolved;
};

TEST(PathOperations, JoinAndResolveTable) {
  // join never restarts at an absolute part, while resolve starts again from the last one: {/a,
  // /b, c} joins to /a/b/c but resolves to /b/c. join keeps a trailing separator and resolve drops
  // it. On Windows, D:x resolves from D's root when the working drive is C, but c:x uses the
  // working folder because drive letters match in either case.
  const ManyCase cases[] = {
      {P, {}, "/home/u", ".", "/home/u"},
      {P, {"", ""}, "/home/u", ".", "/home/u"},
      {P, {"a", "b", "../c"}, "/home/u", "a/c", "/home/u/a/c"},
      {P, {"/a", "/b", "c"}, "/home/u", "/a/b/c", "/b/c"},
      {P, {"a/", "/b/"}, "/", "a/b/", "/b"},
      {P, {"../../../x"}, "/home/u", "../../../x", "/x"},
      {P, {"x"}, "relative", "x", "relative/x"},  // no absolute start anywhere
      {P, {std::string("a\0b", 3), "c"}, "/", std::string("a\0b/c", 5), std::string("/a\0b/c", 6)},
      {W, {"C:\\a", "b", "..\\c"}, "D:\\w", "C:\\a\\c", "C:\\a\\c"},
      {W, {"a", "b"}, "C:\\Users\\me", "a\\b", "C:\\Users\\me\\a\\b"},
      {W, {"\\a"}, "C:\\Users\\me", "\\a", "C:\\a"},             // rooted: on the working drive
      {W, {"D:x"}, "C:\\Users\\me", "D:x", "D:\\x"},             // another drive: from its root
      {W, {"c:x"}, "C:\\Users\\me", "c:x", "c:\\Users\\me\\x"},  // same drive, any case
      {W, {"\\\\server\\share", "x"}, "C:\\", "\\\\server\\share\\x", "\\\\server\\share\\x"},
      {W, {"\\", "\\server", "share"}, "C:\\", "\\server\\share", "C:\\server\\share"},
      {W, {"//", "server"}, "C:\\", "\\server", "C:\\server"},  // joining makes no UNC root
      {W, {"\\\\server", "share"}, "C:\\", "\\\\server\\share\\", "C:\\server\\share"},
      {W, {"C:\\a", "D:\\b", "c"}, "C:\\", "C:\\a\\D:\\b\\c", "D:\\b\\c"},
  };
  for (const auto& t : cases) {
    const auto style = t.style == P ? "posix " : "windows ";
    std::string shown;
    // Brackets around each part keep empty parts visible in a failure message.
    for (const auto& part : t.parts) {
      shown += "[" + part + "]";
    }
    EXPECT_EQ(c::path_join(t.style, t.parts), t.joined) << style << shown;
    EXPECT_EQ(c::path_resolve(t.style, t.parts, t.cwd), t.resolved) << style << shown;
  }
}

}  // namespace
