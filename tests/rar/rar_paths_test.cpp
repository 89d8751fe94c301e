// Extraction paths: names are cut down to what stays below the target, links are not followed.
#include "outside/rar/rar_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx::rar {
namespace {

namespace fs = std::filesystem;
using kx::test::ReadFile;
using kx::test::ScratchDir;
using kx::test::WriteFile;

// Each pair is a stored name and the path it must become. Both slashes split names, a drive prefix
// is dropped even behind a leading separator, and ".." is left out instead of being resolved
// against what came before it: "a/../../b" gives "a/b", not "b". Three dots are an ordinary name
// and stay. A name with nothing left becomes the empty string.
TEST(RarPaths, StripsEverythingThatCouldLeaveTheTarget) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"DIR\\FILE.TXT", "DIR/FILE.TXT"},
        {"dir/sub/file", "dir/sub/file"},
        {"C:\\DOS\\COMMAND.COM", "DOS/COMMAND.COM"},
        {"c:autoexec.bat", "autoexec.bat"},
        {"\\\\server\\share\\x", "server/share/x"},
        {"/etc/passwd", "etc/passwd"},
        {"\\C:\\x", "x"},
        {"../../etc/passwd", "etc/passwd"},
        {"a/../../b", "a/b"},
        {"a\\..\\..\\b", "a/b"},
        {"./a/./b/.", "a/b"},
        {"a//b\\\\c", "a/b/c"},
        {"...", "..."},
        {"..", ""},
        {"C:", ""},
        {"", ""},
        {"D:/..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeEntryPath(c.name), c.path) << c.name;
    // The length 3 is passed because building the string from the bare literal would stop at the
    // NUL. The NUL splits the name like a separator, giving two components.
    EXPECT_EQ(SafeEntryComponents(std::string("a\0b", 3)), (std::vector<std::string>{"a", "b"}));
}

// The scratch directory holds the target and a sibling named outside, so a test can tell whether
// something was written next to the target. dir has to stay declared before root, since members
// are initialised in declaration order and root is built from dir.
struct Target {
    ScratchDir dir;
    std::string root;
    HostFile rootFd;
    Target() : root(dir / "target") {
        fs::create_directory(root);
        fs::create_directory(dir / "outside");
        rootFd = HostFile(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // Writes four bytes only when the open succeeded, so refused cases come back with just their
    // error. write() is unbuffered, so callers can read the content back while the returned
    // descriptor is still open.
    BeneathResult Create(std::vector<std::string> parts, bool overwrite = true) {
        BeneathResult r = OpenBeneath(rootFd.Fd(), parts, BeneathKind::File, overwrite);
        if (r.file.IsOpen()) {
            EXPECT_EQ(::write(r.file.Fd(), "data", 4), 4);
        }
        return r;
    }
};

TEST(RarPaths, CreatesMissingDirectoriesBelowTheTarget) {
    Target t;
    BeneathResult r = t.Create({"a", "b", "c.txt"});
    ASSERT_TRUE(r.file.IsOpen()) << r.error;
    EXPECT_EQ(ReadFile(t.root + "/a/b/c.txt"), "data");
    // "a" exists from the call above and the other two are missing, so this goes through an
    // existing parent before creating anything. Overwrite being false does not hinder that.
    BeneathResult d = OpenBeneath(t.rootFd.Fd(), {"a", "x", "y"}, BeneathKind::Directory, false);
    ASSERT_TRUE(d.file.IsOpen()) << d.error;
    EXPECT_TRUE(fs::is_directory(t.root + "/a/x/y"));
    // The components are given directly, without SafeEntryComponents, so OpenBeneath itself has to
    // refuse "..".
    EXPECT_EQ(OpenBeneath(t.rootFd.Fd(), {"a", ".."}, BeneathKind::File, true).error, EINVAL);
}

TEST(RarPaths, NeverFollowsALinkOutOfTheTarget) {
    Target t;
    fs::create_directory_symlink(t.dir / "outside", t.root + "/link");
    // Here the link stands in the middle of the path. Overwrite is on, so the refusal cannot come
    // from the name being taken already.
    BeneathResult r = t.Create({"link", "evil.txt"});
    EXPECT_FALSE(r.file.IsOpen());
    EXPECT_EQ(r.error, ELOOP);
    EXPECT_FALSE(fs::exists(t.dir / "outside/evil.txt"));
    // A dangling link is no way out either.
    fs::create_directory_symlink(t.dir / "outside/new", t.root + "/dangling");
    EXPECT_EQ(t.Create({"dangling", "x"}).error, ELOOP);
    EXPECT_FALSE(fs::exists(t.dir / "outside/new"));
}

TEST(RarPaths, ReplacesALinkInTheFilesPlaceInsteadOfWritingThroughIt) {
    Target t;
    WriteFile(t.dir / "outside/victim", "keep");
    fs::create_symlink(t.dir / "outside/victim", t.root + "/file.txt");
    // Must come before the overwriting call, which removes the link. Without overwrite the link
    // itself counts as an existing entry.
    EXPECT_EQ(t.Create({"file.txt"}, false).error, EEXIST);
    BeneathResult r = t.Create({"file.txt"});
    ASSERT_TRUE(r.file.IsOpen()) << r.error;
    EXPECT_EQ(ReadFile(t.dir / "outside/victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(t.root + "/file.txt"));
    EXPECT_EQ(ReadFile(t.root + "/file.txt"), "data");
    // A fifo in the file's place must not block the extraction.
    ASSERT_EQ(::mkfifo((t.root + "/pipe").c_str(), 0644), 0);
    ASSERT_TRUE(t.Create({"pipe"}).file.IsOpen());
    // The fifo was replaced by a regular file, not opened and written to.
    EXPECT_TRUE(fs::is_regular_file(t.root + "/pipe"));
    // An existing regular file is truncated and rewritten only with overwrite.
    WriteFile(t.root + "/old.txt", "old contents");
    EXPECT_EQ(t.Create({"old.txt"}, false).error, EEXIST);
    ASSERT_TRUE(t.Create({"old.txt"}).file.IsOpen());
    // The old content has 12 bytes and the new one 4, so a missing truncation would leave the last
    // 8 visible here.
    EXPECT_EQ(ReadFile(t.root + "/old.txt"), "data");
    fs::create_directory(t.root + "/adir");
    // Overwrite replaces links, fifos and regular files, but not a directory.
    EXPECT_EQ(t.Create({"adir"}).error, EISDIR);
}

}  // namespace
}  // namespace kx::rar
