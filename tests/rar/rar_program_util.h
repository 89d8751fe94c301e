// Running the built RAR.EXE headless on a virtual PC whose drive C: is a scratch folder, with
// the command tail handed over exactly as a DOS parent hands it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace kx::rar::test {

struct RarResult {
    int exitCode = -1;
    std::string out;  // standard output: CP437 bytes with CR LF, as a DOS parent receives it
    std::string err;  // standard error
};

class RarPc {
  public:
    RarPc();

    // The host path of a DOS path below C:\ ("TMP\KOLLIX.TMP" or "TMP/KOLLIX.TMP").
    std::string Host(const std::string& belowC) const;
    void Write(const std::string& belowC, const std::string& content) const;
    std::string Read(const std::string& belowC) const;
    bool Exists(const std::string& belowC) const;
    void MakeDir(const std::string& belowC) const;

    // Runs RAR.EXE with `tail` (CP437, as KOLLIX builds it) in the host folder of C:\`cwd`,
    // with `input` on standard input and the variable RAR set to `rarVariable`.
    RarResult Run(const std::string& tail, const std::string& cwd = "",
                  const std::string& input = "",
                  const std::optional<std::string>& rarVariable = std::nullopt) const;
    // The same line handed to the command processor of the program folder ("/C " + line),
    // which carries out its redirections; nothing when it is not built.
    std::optional<RarResult> RunCommandCom(const std::string& line,
                                           const std::string& cwd = "") const;
    // Runs it on a pseudo-terminal of 80x25 with an empty tail (its help); `answers` is
    // typed line by line, each after a "-- More --" prompt. Returns what the terminal showed.
    std::string RunHelpOnTerminal(const std::vector<std::string>& answers, int& exitCode) const;
    // The same for any `program` with `args` in the host folder of C:\`cwd`: each answer is
    // typed after the next `prompt` the terminal shows.
    std::string RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, const std::string& prompt,
                              const std::vector<std::string>& answers, int& exitCode) const;
    // Starts it with standard input left open (a question then waits); see Finish.
    pid_t Start(const std::string& tail, const std::string& cwd, int& stdinFd, int& outFd) const;

    static std::string Program();

  private:
    RarResult Spawn(const std::string& program, const std::string& tail, const std::string& cwd,
                    const std::string& input, const std::optional<std::string>& rarVariable) const;
    std::vector<std::string> Environment(const std::string& tail,
                                         const std::optional<std::string>& rarVariable) const;

    kx::test::ScratchDir dir_;
    std::string c_;
};

// One entry as the front end's RAR list reader takes it from a line of "l -c- -std".
struct ParsedEntry {
    std::string name;
    int64_t origSize = 0;
    int64_t packedSize = 0;
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint8_t attr = 0;
    uint8_t method = 0;  // 210..215 for the digits 0..5
    bool encrypted = false;
};

// The reader's steps: skip to the line beginning " Name", skip one more, then one entry a
// line until a line beginning with twelve '-'.
std::vector<ParsedEntry> ParseRarList(const std::string& text);

// The wait status of a started run, after at most `timeoutSeconds`.
int WaitExit(pid_t pid, int timeoutSeconds = 30);

// Sets a host file's time to a local time (the tests run in UTC).
void SetMtime(const std::string& hostPath, int year, int month, int day, int hour, int minute,
              int second);
std::time_t MtimeOf(const std::string& hostPath);

}  // namespace kx::rar::test
