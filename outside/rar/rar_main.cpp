// RAR.EXE: the command tail and the variable RAR become a plan, and the plan one command.
#include <unistd.h>

#include <string>

#include "outside/rar/rar_program.h"
#include "outside/rar/rar_sfx.h"
#include "platform/pc/virtual_pc.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Carries one run from the DOS command tail to an exit code. RarMain parses the tail, applies any
// redirection, answers plan errors and help, settles the password, reads the list files and then
// hands over to Dispatch. The RarRun object is the shared state: it carries the plan, console,
// names and password to the command and collects the exit code. The order counts, since each early
// step can end the run before a command has touched an archive.
constexpr const char* Banner = "RAR.EXE  Kollix archiver for RAR archives";

// Adds the names of one list file to run.names. On failure it returns false with the exit code
// already recorded through run.Fail, so the caller just returns run.exitCode.
bool ReadListFile(RarRun& run, const DosPath& name) {
    auto opened = run.dos.Open(name, OpenAccess::Read);
    if (!opened.ok()) {
        run.Fail(RarExitOpen, "Cannot open list file " + Cp437ToUtf8(name, Cp437Mode::FileName));
        return false;
    }
    DosHandle handle(run.dos, opened.value);
    std::string text;
    char buffer[4096];
    // The whole file is gathered before it is parsed: a name lying across a 4096-byte boundary
    // would otherwise be cut in two.
    for (;;) {
        auto got = run.dos.Read(handle.Get(), buffer, sizeof buffer);
        if (!got.ok()) {
            run.Fail(RarExitOpen,
                     "Cannot read list file " + Cp437ToUtf8(name, Cp437Mode::FileName));
            return false;
        }
        if (got.value == 0)
            break;
        text.append(buffer, got.value);
    }
    // Appending lets several list files add up, in the order they were given.
    for (DosPath& entry : ParseListFile(text)) run.names.push_back(std::move(entry));
    return true;
}

// Related commands share one runner, which receives the whole run with the command still in
// run.plan. There is no default label, so a compiler can warn when a new RarCommand has no case.
int Dispatch(RarRun& run) {
    switch (run.plan.command) {
        case RarCommand::Add:
        case RarCommand::Update:
        case RarCommand::Freshen:
        case RarCommand::Move:
            return RunAdd(run);
        case RarCommand::Extract:
        case RarCommand::ExtractFlat:
        case RarCommand::Test:
        case RarCommand::Print:
            return RunExtract(run);
        case RarCommand::List:
        case RarCommand::VerboseList:
            return RunList(run);
        case RarCommand::Info:
            return RunInfo(run);
        case RarCommand::Delete:
            return RunDelete(run);
        case RarCommand::Lock:
            return RunLock(run);
        case RarCommand::Comment:
            return RunComment(run);
        case RarCommand::FileComments:
            return RunFileComments(run);
        case RarCommand::WriteComment:
            return RunWriteComment(run);
        case RarCommand::Repair:
            return RunRepair(run);
        case RarCommand::MakeSfx:
            return RunMakeSfx(run);
        case RarCommand::Help:
            // RarMain answers Help before it gets here; the case keeps the switch complete.
            break;
    }
    return RarExitNotSupported;
}

int RarMain(VirtualPc& pc) {
    InstallBreakHandler();
    Dos& dos = pc.GetDos();
    // A missing variable counts as an empty one.
    std::string variable = pc.Environment().Get("RAR").value_or("");
    RarPlan plan = ParseRarCommandLine(pc.Start().commandTail, variable);
    // Printed files and the listings other programs read keep standard output to themselves.
    const bool quiet = plan.switches.standardOutput || plan.command == RarCommand::Print;
    // A printed file is data: into a pipe or a file it goes byte for byte, as stored; only a
    // terminal gets it as text to read.
    if (plan.command == RarCommand::Print && !::isatty(STDOUT_FILENO))
        dos.SetStdoutRaw(true);
    RarConsole con(dos, quiet, plan.switches.assumeYes);
    // Redirection comes before plan errors and help, so a target that cannot be created ends the
    // run first.
    if (plan.redirection) {
        if (DosError e = con.Redirect(*plan.redirection)) {
            con.Error("Cannot create " +
                      Cp437ToUtf8(plan.redirection->target, Cp437Mode::FileName) + " (DOS error " +
                      std::to_string(e) + ")");
            return RarExitWrite;
        }
    }
    if (plan.exitCode != RarExitOk) {
        con.Error(plan.error);
        con.Error("RAR without arguments shows the commands and switches.");
        return plan.exitCode;
    }
    // Help returns before the banner, the password prompt and the list files.
    if (plan.command == RarCommand::Help) {
        ShowHelp(con);
        return RarExitOk;
    }
    if (!quiet)
        con.Message(Banner);
    std::unique_ptr<Password> password;
    // A password given in the switches wins over asking for one. Both ways convert from CP437, so
    // the same typed characters give the same key text.
    if (plan.switches.password) {
        password = std::make_unique<Password>(Cp437ToUtf8(*plan.switches.password, Cp437Mode::Text));
    } else if (plan.switches.askPassword) {
        std::optional<std::string> typed = con.ReadSecret("Enter password: ");
        // End of input and an empty line both stop the run here, instead of going on without a
        // password.
        if (!typed || typed->empty()) {
            con.Error("No password given");
            return RarExitUserError;
        }
        password = std::make_unique<Password>(Cp437ToUtf8(*typed, Cp437Mode::Text));
    }
    RarRun run{dos, plan, con, plan.names};
    // The run only borrows the pointer; `password` is declared before `run` and so outlives it.
    run.password = password.get();
    for (const DosPath& list : plan.listFiles) {
        if (!ReadListFile(run, list))
            return run.exitCode;
    }
    int code = Dispatch(run);
    run.Raise(code);
    // A break wins over the result: whatever code the command came to, RarExitUserBreak is
    // returned.
    if (BreakRequested()) {
        con.Error("User break");
        return RarExitUserBreak;
    }
    return run.exitCode;
}

}  // namespace

// Pages only on an interactive console; otherwise the text runs through without prompts.
void ShowHelp(RarConsole& con) {
    // A screen of 25 rows: 24 of text, the last one for the prompt.
    constexpr std::size_t PageLines = 24;
    const std::vector<std::string>& text = RarHelpText();
    const bool paged = con.Interactive();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (paged && i > 0 && i % PageLines == 0) {
            con.Data(Cp("-- More -- (Enter: next page, Q: quit) "));
            std::optional<std::string> answer = con.ReadLine();
            // End of input stops the help. The test for an empty answer must precede the look at
            // its first character; text not starting with Q turns the page, as Enter does.
            if (!answer || (!answer->empty() && (UpperCaseGerman(*answer)[0] == 'Q')))
                return;
        }
        con.DataLine(text[i]);
    }
}

}  // namespace kx::rar

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "rar", kx::rar::RarMain);
}
