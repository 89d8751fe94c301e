// Our command processor's interpreter: command lines with DOS semantics (program search,
// redirection, pipes, batch files, internal commands) run without any host shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/launcher.h"

namespace kx {

// Host descriptors for a command's standard input, output and error; -1 is the process's own.
struct CommandIo {
    int in = -1;
    int out = -1;
    int err = -1;
};

class Interpreter {
  public:
    explicit Interpreter(LaunchContext& ctx);

    // One line: stages joined by '|', each with its redirections. Returns the exit code of
    // the last program (or internal command) that ran.
    int ExecuteLine(std::string_view line, const CommandIo& io = {});
    // A batch file: `name` is %0, the words of `args` %1..%9.
    int RunBatch(const DosPath& file, std::string_view name, std::string_view args,
                 const CommandIo& io);

    bool ExitRequested() const { return exit_; }
    int LastExitCode() const { return last_; }
    LaunchContext& Context() { return ctx_; }

    // Output of the internal commands: CP437; on the process's own handles through DOS (which
    // shows it as the terminal expects), on a redirection or pipe file as it is.
    void Write(const CommandIo& io, std::string_view cp437);
    void WriteError(const CommandIo& io, std::string_view cp437);
    // One line typed in answer (without its line end), or nothing at the end of the input.
    std::optional<std::string> ReadLine(const CommandIo& io);

    bool EchoOn() const { return echo_; }
    void SetEcho(bool on) { echo_ = on; }
    void RequestExit() { exit_ = true; }

  private:
    int RunStage(std::string_view text, const CommandIo& io);
    int RunExternal(const std::string& word, std::string_view tail, const CommandIo& io);
    std::string ExpandBatchLine(std::string_view line) const;
    std::string Prompt();

    LaunchContext& ctx_;
    bool echo_ = true;
    bool exit_ = false;
    // A batch file named inside another one replaces it (DOS has no return without CALL);
    // the running loop picks it up, so a batch file chaining to itself runs in constant room.
    struct Chain {
        DosPath file;
        std::string name;
        std::string args;
    };
    std::optional<Chain> chain_;
    int batchDepth_ = 0;
    int last_ = 0;
    std::vector<std::string> batchArgs_;  // %0..%9
};

// Runs an internal command; false when `upperName` is none.
bool RunInternalCommand(Interpreter& in, std::string_view upperName, std::string_view args,
                        const CommandIo& io, int& exitCode);
// The internal command a command word starts with, with what follows it ("ECHO." and "CD\"
// need no blank); empty when the word names none.
std::string InternalCommandOf(std::string_view upperWord);

}  // namespace kx
