// Lines, pipes, redirections, the program search and batch files.
#include "outside/command/interpreter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "launch/dos_errors.h"
#include "platform/dos/printer_port.h"
#include "platform/exec/host_command.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// The command word ends where DOS's command parser ends it.
constexpr const char* WordEnd = " \t/=,;+";

// A string of blanks and tabs alone gives an empty result, which callers use to recognise a line
// or remainder with nothing in it. The result is a copy, so it doesn't depend on the text passed
// in.
std::string TrimLeft(std::string_view s) {
    std::size_t first = s.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

// A pipe joins two commands through a file, as DOS does; this one has no name.
int AnonymousFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kxpipeXXXXXX";
    // mkostemp writes the chosen name over the X's, so the pattern must be a writable buffer.
    // Unlinking straight away leaves the file reachable only through its descriptors, and its
    // space is freed when the last one closes. A negative result is passed on for the caller to
    // check.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

// Owns at most one descriptor, with -1 meaning none. Copying is barred because two guards holding
// the same number would close it twice.
class FdGuard {
  public:
    FdGuard() = default;
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() { Reset(-1); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    // Closes the old descriptor before taking the new one, so never pass the descriptor already
    // held.
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }

  private:
    int fd_ = -1;
};

// A redirection may be a print command's pipe: one that has ended gives a write fault, never
// a SIGPIPE that would end the command processor.
void WriteFd(int fd, std::string_view bytes) {
    WritePrintJob(fd, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

// Only a reference is kept, so the context must outlive the interpreter.
Interpreter::Interpreter(LaunchContext& ctx) : ctx_(ctx) {}

void Interpreter::Write(const CommandIo& io, std::string_view cp437) {
    if (io.out >= 0) {
        WriteFd(io.out, cp437);
    } else {
        ctx_.DosApi().Write(1, cp437);
    }
}

void Interpreter::WriteError(const CommandIo& io, std::string_view cp437) {
    if (io.err >= 0) {
        WriteFd(io.err, cp437);
    } else {
        ctx_.DosApi().Write(2, cp437);
    }
}

// Reads one byte at a time so that nothing past the line end is consumed; whatever reads the same
// descriptor next finds the following line intact. An empty line gives an empty string, distinct
// from the nullopt at the end of input.
std::optional<std::string> Interpreter::ReadLine(const CommandIo& io) {
    std::string line;
    int fd = io.in >= 0 ? io.in : 0;
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // A last line without a line feed is still delivered; the following call then reports the
        // end. A read error is treated like the end of input.
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

std::string Interpreter::Prompt() {
    auto cwd = ctx_.DosApi().CurrentDirectoryPath();
    return (cwd.ok() ? cwd.value : std::string()) + ">";
}

int Interpreter::ExecuteLine(std::string_view line, const CommandIo& base) {
    std::vector<std::string> stages;
    // Cuts at each bar, so "A|B|C" gives three stages and a line without a bar gives one.
    for (std::size_t start = 0;;) {
        std::size_t bar = line.find('|', start);
        stages.emplace_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    FdGuard previous;
    // Stages run one after another, not side by side: each finishes writing its file before the
    // next starts reading it. An exit request or a pending batch file drops the stages still to
    // come.
    for (std::size_t i = 0; i < stages.size() && !exit_ && !chain_; ++i) {
        Redirections r = ParseRedirection(stages[i]);
        if (!r.Ok) {
            WriteError(base, Cp("Syntaxfehler\r\n"));
            return last_ = 1;
        }
        AttachedRedirections files = AttachRedirections(ctx_.DosApi(), r.Names);
        if (files.Status) {
            WriteError(base, DosErrorTexts(files.Status & 0xFF) + "\r\n");
            return last_ = 1;
        }
        FdGuard next;
        CommandIo io = base;
        // The pipe is set first and an explicit redirection after it, so the redirection wins, for
        // input here and for output below.
        if (previous.Get() >= 0)
            io.in = previous.Get();
        if (files.Stdio.fd[0] >= 0)
            io.in = files.Stdio.fd[0];
        if (i + 1 < stages.size()) {
            // Created even if this stage's output is redirected elsewhere; the next stage then
            // reads an empty file instead of the keyboard.
            next.Reset(AnonymousFile());
            if (next.Get() < 0) {
                WriteError(base, Cp("Zwischendatei für | nicht anlegbar\r\n"));
                return last_ = 1;
            }
            io.out = next.Get();
        }
        if (files.Stdio.fd[1] >= 0)
            io.out = files.Stdio.fd[1];
        if (files.Stdio.fd[2] >= 0)
            io.err = files.Stdio.fd[2];
        last_ = RunStage(r.Params, io);
        // A printer that could not print what it got says so, as DOS's write fault did.
        if (uint16_t failed = files.Close()) {
            WriteError(base, DosErrorTexts(failed & 0xFF) + "\r\n");
            last_ = 1;
        }
        // Writing left the file offset at the end. Without the rewind the next stage would see the
        // end of input at once.
        if (next.Get() >= 0)
            ::lseek(next.Get(), 0, SEEK_SET);
        previous.Reset(-1);
        if (next.Get() >= 0) {
            // The guard `next` closes its descriptor at the end of this pass, so the following
            // stage needs a duplicate. Duplicates share one file offset, so the rewind holds for
            // it too.
            previous.Reset(::dup(next.Get()));
        }
    }
    return last_;
}

// Turns one stage, already stripped of its redirections, into a drive change, an internal command
// or a program. A blank stage returns the previous exit code unchanged.
int Interpreter::RunStage(std::string_view text, const CommandIo& io) {
    std::string s = TrimLeft(text);
    if (s.empty())
        return last_;
    Dos& dos = ctx_.DosApi();
    // "X:" alone changes the current drive.
    if (s.size() >= 2 && s[1] == ':' && TrimLeft(s.substr(2)).empty()) {
        if (dos.SetCurrentDrive(s[0]) != DosOk) {
            WriteError(io, Cp("Ungültige Laufwerksangabe\r\n"));
            return 1;
        }
        return 0;
    }
    std::size_t end = s.find_first_of(WordEnd);
    std::string word = s.substr(0, end);
    std::string upper = UpperCaseGerman(word);
    std::string internal = InternalCommandOf(upper);
    if (!internal.empty()) {
        int code = 0;
        // The arguments begin right after the command's own name, not after the whole word:
        // "CD\TOOLS" runs CD with "\TOOLS".
        RunInternalCommand(*this, internal, std::string_view(s).substr(internal.size()), io, code);
        return code;
    }
    return RunExternal(word, std::string_view(s).substr(word.size()), io);
}

int Interpreter::RunExternal(const std::string& word, std::string_view tail, const CommandIo& io) {
    std::string file = word;
    // A result of 2 leads to a batch run and 1 to a program; anything else is reported as not
    // found.
    int kind = FindExecutable(ctx_, file);
    if (kind == 2)
        return RunBatch(file, word, tail, io);
    if (kind != 1) {
        WriteError(io, Cp("Befehl oder Dateiname nicht gefunden\r\n"));
        return 1;
    }
    ExecRequest request;
    request.programFile = file;
    request.commandTail = std::string(tail);
    request.environment = &ctx_.Environment;
    request.stdio.fd = {io.in, io.out, io.err};
    auto r = ExecProgram(ctx_.DosApi(), request, nullptr);
    if (!r.ok()) {
        WriteError(io, DosErrorTexts(r.error) + "\r\n");
        return 1;
    }
    // A child that did not end normally (Ctrl-C, an abort) counts as a failure.
    return (r.value & 0xFF00) ? 255 : (r.value & 0xFF);
}

// Reads from `line` and writes to `out`, so inserted text is never expanded again. With %1 as "X"
// and no second argument, "COPY %1 %2 100%%" becomes "COPY X  100%". An unknown variable vanishes;
// a percent sign without a partner stays.
std::string Interpreter::ExpandBatchLine(std::string_view line) const {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '%' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        char next = line[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '0' && next <= '9') {
            std::size_t n = static_cast<std::size_t>(next - '0');
            if (n < batchArgs_.size())
                out += batchArgs_[n];
            ++i;
        } else {
            std::size_t close = line.find('%', i + 1);
            if (close == std::string_view::npos) {
                out += c;
                continue;
            }
            std::string name(line.substr(i + 1, close - i - 1));
            out += ctx_.Environment.Get(name).value_or("");
            i = close;
        }
    }
    return out;
}

int Interpreter::RunBatch(const DosPath& file, std::string_view name, std::string_view args,
                          const CommandIo& io) {
    // Called from within a running batch file, this only records the request and returns. The
    // pending chain stops the loops in ExecuteLine and in the outer RunBatch, which then loads the
    // new file. Name and arguments are copied because the line they point into is gone by then.
    if (batchDepth_ > 0) {
        chain_ = Chain{file, std::string(name), std::string(args)};
        return last_;
    }
    Dos& dos = ctx_.DosApi();
    // Set aside once for the whole chain, so an echo setting carries over from one chained file to
    // the next and is restored only when the last one ends.
    std::vector<std::string> savedArgs = std::move(batchArgs_);
    bool savedEcho = echo_;
    ++batchDepth_;
    Chain current{file, std::string(name), std::string(args)};
    for (;;) {
        auto handle = dos.Open(current.file, OpenAccess::Read);
        if (!handle.ok()) {
            WriteError(io, Cp("Stapelverarbeitungsdatei fehlt\r\n"));
            last_ = 1;
            break;
        }
        std::string text;
        char buffer[4096];
        for (;;) {
            auto n = dos.Read(handle.value, buffer, sizeof buffer);
            if (!n.ok() || n.value == 0)
                break;
            text.append(buffer, n.value);
        }
        dos.Close(handle.value);
        // Ctrl-Z ends a DOS text file.
        if (std::size_t eof = text.find('\x1A'); eof != std::string::npos)
            text.resize(eof);

        batchArgs_.assign(1, current.name);
        for (const std::string& word : SplitCommandTail(current.args)) {
            // Entry 0 is the name, so at most nine words follow; further ones are dropped.
            if (batchArgs_.size() < 10)
                batchArgs_.push_back(word);
        }
        for (std::size_t start = 0; start < text.size() && !exit_ && !chain_;) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::string trimmed = TrimLeft(line);
            if (trimmed.empty() || trimmed[0] == ':')
                continue;
            // Checked before expansion, so an "@" that comes out of a variable does not silence
            // the line.
            bool quiet = trimmed[0] == '@';
            if (quiet)
                trimmed = TrimLeft(trimmed.substr(1));
            std::string expanded = ExpandBatchLine(trimmed);
            if (echo_ && !quiet)
                Write(io, "\r\n" + Prompt() + expanded + "\r\n");
            // The returned code can be ignored, since ExecuteLine also leaves it in `last_`.
            ExecuteLine(expanded, io);
        }
        if (!chain_ || exit_)
            break;
        current = std::move(*chain_);
        chain_.reset();
    }
    // An exit request can leave a chain pending. It must be cleared, or ExecuteLine would skip
    // every later stage.
    chain_.reset();
    --batchDepth_;
    echo_ = savedEcho;
    batchArgs_ = std::move(savedArgs);
    return last_;
}

}  // namespace kx
