// Temporary folders, real-tool runs through posix_spawn and whole-archive reading for tests.
#include "tests/archive/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "archive/dos_time.h"
#include "tests/support/run_program.h"

// Gives the archive tests their surroundings: a scratch folder that lives as long as its object,
// child processes started without a shell, and whole files or archives read into memory.
// RunToolOutput builds on RunTool by sending the output to a file in the working folder, reading
// that back and deleting it.
extern char** environ;

namespace kx::testing {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the six X in place, so the pattern must be writable and
    // path_ is taken from it afterwards.
    std::string pattern = std::string(KX_BUILD_DIR) + "/archive-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps the destructor from throwing when something cannot be
    // removed.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool HaveTool(const std::string& name) { return !kx::test::FindTool(name).empty(); }

int RunTool(const std::filesystem::path& cwd, const std::vector<std::string>& argv,
            const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in order, so a relative outputFile lies in cwd, and
    // descriptor 2 is copied from 1 after 1 has been opened.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0)
        return -1;
    // A program ended by a signal has no exit status and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunToolOutput(const std::filesystem::path& cwd, const std::vector<std::string>& argv) {
    std::string capture = (cwd / ".tool-output").string();
    RunTool(cwd, argv, capture);
    auto bytes = ReadFileBytes(capture);
    std::filesystem::remove(capture);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<ArchiveEntry> ReadAll(ArchiveReader& reader, size_t limit) {
    std::vector<ArchiveEntry> entries;
    ArchiveEntry e;
    while (entries.size() < limit && ReadEntry(reader, e)) entries.push_back(e);
    return entries;
}

std::vector<ArchiveEntry> MemoryArchive::OpenAndReadAll() {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
    // reading goes on after a failed open.
    EXPECT_TRUE(Open()) << name;
    return ReadAll(reader);
}

uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return PackDosDateTime(year, month, day, hour, minute, second);
}

}  // namespace kx::testing
