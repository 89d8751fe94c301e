// Test support: run one of the built programs with a given environment and read back its
// exit code, standard output and the KX_DUMP screens.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

struct ProgramRun {
    int exitCode = -1;
    std::string out;  // standard output (and error, when merged)
};

// Runs `program` with `args`; `env` entries are added to (or, with an empty value, removed
// from) the current environment. Standard input is /dev/null unless `stdinPath` names another
// file (or a terminal). No shell is involved.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env, bool mergeStderr = true,
                      int timeoutSeconds = 60, const std::string& cwd = {},
                      const std::string& stdinPath = "/dev/null");

// The screens of a KX_DUMP file: each is 25 lines of exactly 80 characters.
std::vector<std::vector<std::string>> ReadDumpScreens(const std::string& path);

// A fresh temporary directory, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string BuildDir();
// The full name of a program along the host PATH; empty when it is not installed.
std::string FindTool(const std::string& name);
std::string ReadFile(const std::string& path);
// Copies the menu definition, the tools file and the routine file KOLLIX starts with from the
// built program folder into `programDir`.
void CopyKollixDataFiles(const std::string& programDir);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace kx::test
