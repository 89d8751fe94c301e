// COMMAND.COM: the command processor of the virtual PC. "/C line" runs one line with DOS
// semantics, "/K line" runs it and goes on. Going on means: on a terminal the user's
// interactive host shell starts in the host folder of the DOS current directory (EXIT there
// comes back); from a pipe or a redirected file the lines are read and run as DOS lines.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "outside/command/interpreter.h"
#include "platform/exec/host_command.h"
#include "platform/exec/master_environment.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// The room SET has beyond the inherited variables, as the processor's /E switch gives it.
constexpr std::size_t EnvironmentSpareBytes = 256;

// The text after a "/C" or "/K" switch (`letter`), or nothing when the tail has none.
std::optional<std::string> SwitchLineOf(std::string_view tail, char letter) {
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
        if (tail[i] == '/' && (tail[i + 1] == letter || tail[i + 1] == letter + ('a' - 'A')) &&
            (i == 0 || tail[i - 1] == ' ' || tail[i - 1] == '\t')) {
            std::string_view rest = tail.substr(i + 2);
            std::size_t first = rest.find_first_not_of(" \t");
            return first == std::string_view::npos ? std::string()
                                                   : std::string(rest.substr(first));
        }
    }
    return std::nullopt;
}

int RunHostShell(LaunchContext& ctx) {
    Dos& dos = ctx.DosApi();
    auto cwd = dos.CurrentDirectoryPath();
    if (cwd.ok()) {
        auto host = dos.DosToHost(cwd.value);
        if (host.ok())
            (void)!::chdir(host.value.c_str());
    }
    const char* shell = std::getenv("SHELL");
    std::string program = shell && *shell ? shell : "/bin/sh";
    EnvStrings env = HostProgramEnvironment(dos, ctx.Environment, ProcessEnvironment(), "");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string candidate : {program, std::string("/bin/sh")}) {
        char* argv[] = {candidate.data(), nullptr};
        ::execve(candidate.c_str(), argv, envp.data());
    }
    dos.Write(2, Cp("Befehlsinterpreter nicht startbar: ") + Utf8ToCp437(program) + "\r\n");
    return 1;
}

// Commands that come through a pipe or a redirected file are DOS command lines, one a
// line, never text for a host shell.
int RunPipedLines(Interpreter& interpreter) {
    while (!interpreter.ExitRequested()) {
        auto line = interpreter.ReadLine({});
        if (!line)
            break;
        interpreter.ExecuteLine(*line);
    }
    return interpreter.LastExitCode() & 0xFF;
}

int CommandMain(VirtualPc& pc) {
    LaunchContext ctx(pc);
    ctx.Environment = CopyEnvironment(ctx.Environment, EnvironmentSpareBytes);
    const std::string& tail = pc.Start().commandTail;
    Interpreter interpreter(ctx);
    if (auto line = SwitchLineOf(tail, 'C'))
        return interpreter.ExecuteLine(*line) & 0xFF;
    // "/K line" runs the line and stays.
    if (auto line = SwitchLineOf(tail, 'K')) {
        interpreter.ExecuteLine(*line);
        if (interpreter.ExitRequested())
            return interpreter.LastExitCode() & 0xFF;
    }
    if (!::isatty(STDIN_FILENO))
        return RunPipedLines(interpreter);
    return RunHostShell(ctx);
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "command", kx::CommandMain, kx::HostWords::CommandLine);
}
