// Running programs under test without a shell, and reading their screen dumps.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Starts a program directly with posix_spawn, gathers its output through a pipe until end of file
// or a deadline, and turns the wait status into an exit code. Around that stand the file helpers
// of a test: a temporary directory tied to an object's lifetime, reading and writing of whole
// files, and the splitting of a dump into screens and rows. The child's environment starts from
// `environ`, so variables a test sets with setenv beforehand reach the programs it runs.
extern char** environ;

namespace kx::test {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env, bool mergeStderr,
                      int timeoutSeconds, const std::string& cwd, const std::string& stdinPath) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v)
            all[k] = *v;
        else
            all.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
    // Pointers are taken only once envStrings is complete, since a growing vector could move its
    // strings and leave earlier pointers dangling; argv below keeps the same order.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    ProgramRun run;
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a relative stdinPath is opened before the
    // change to cwd. O_NOCTTY keeps a terminal named here from becoming the child's controlling
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (mergeStderr) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or read would never report end of file after the
    // child has gone.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        run.out = std::string("spawn failed: ") + std::strerror(rc);
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            run.out += "\n[timed out]";
            break;
        }
        // A timeout or an interrupted poll goes back to the deadline check above, which computes
        // the remaining time afresh.
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.out.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal is told apart from a normal exit by adding 128: SIGKILL, signal 9, gives
    // 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<std::vector<std::string>> ReadDumpScreens(const std::string& path) {
    std::vector<std::vector<std::string>> screens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A header line opens a new screen and is not kept as a row; lines before the first header
        // are dropped.
        if (line.rfind("=== screen ", 0) == 0) {
            screens.emplace_back();
        } else if (!screens.empty()) {
            screens.back().push_back(line);
        }
    }
    return screens;
}

ScratchDir::ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kxtest.XXXXXX").string();
    // mkdtemp replaces the X's in place, so templ must be a writable buffer of its own.
    char* made = mkdtemp(templ.data());
    path_ = made ? made : "";
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string BuildDir() { return KX_BUILD_DIR; }

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry means the current directory.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void CopyKollixDataFiles(const std::string& programDir) {
    for (const char* name : {"KOLLIX.DEF", "TOOLMEN.TOO", "KOLLIX.ROU", "KOLLIX.COL"})
        std::filesystem::copy_file(BuildDir() + "/pc/KOLLIX/" + name, programDir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace kx::test
