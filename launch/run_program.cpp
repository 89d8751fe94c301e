// RunProgram and SpawnProgram: from a command line to a started child and its status.
#include <cstdio>
#include <cstdlib>

#include "launch/launcher.h"
#include "launch/swap.h"
#include "platform/text/text.h"

namespace kx {
namespace {

constexpr uint16_t PreferXmsHidden = 0x50;  // HiddenSwapFile + PreferXms
constexpr uint16_t Hidden = 0x40;           // HiddenSwapFile

bool HasRedirection(std::string_view s) {
    return s.find_first_of("<>") != std::string_view::npos;
}

uint8_t Length(std::size_t n) {
    return static_cast<uint8_t>(n > 255 ? 255 : n);
}

bool IsBatchName(std::string_view name) {
    std::string upper = UpperCaseGerman(name);
    auto ends = [&](std::string_view ext) {
        return upper.size() >= ext.size() &&
               upper.compare(upper.size() - ext.size(), ext.size(), ext) == 0;
    };
    return ends(".BAT") || ends(".BTM");
}

// Step 6.3: the dotted word as typed, in the current directory and then along PATH.
std::optional<std::string> FindDottedWord(LaunchContext& ctx, const std::string& word) {
    Dos& dos = ctx.DosApi();
    auto test = [&](const std::string& name) -> std::optional<std::string> {
        ResolvedFileName r = ResolveFileName(dos, name, true);
        if (r.Flags >= 0 && (r.Flags & name_flag::Exists) && !(r.Flags & name_flag::IsDirectory) &&
            !(r.Flags & name_flag::Wildcard)) {
            return r.Full();
        }
        return std::nullopt;
    };
    if (auto found = test(word))
        return found;
    for (std::string entry : SplitPathList(ctx.Environment.Get("PATH").value_or(""))) {
        if (entry.back() != '\\' && entry.back() != '/')
            entry += '\\';
        if (auto found = test(entry + word))
            return found;
    }
    return std::nullopt;
}

DosResult<uint16_t> Exec(LaunchContext& ctx, const std::string& file, const std::string& params,
                         const ChildStdio& stdio) {
    ExecRequest request;
    request.programFile = file;
    request.commandTail = params;
    request.environment = &ctx.Environment;
    request.stdio = stdio;
    return ExecProgram(ctx.DosApi(), request, ChildConsoleOf(ctx));
}

// Step 9 without swapping: the platform's execute function; LaunchError is the child's status
// or the DOS error of the start. DOS would hand a program its redirection and pipe signs as
// parameters and cannot load a batch file, so those go the way a command line typed at the
// prompt goes: redirections are carried out here, pipes and batch files go to the processor.
uint16_t StartDirectly(LaunchContext& ctx, std::string file, std::string params,
                       bool processorRoute) {
    if (!processorRoute && (IsBatchName(file) || params.find('|') != std::string::npos)) {
        params = "/C " + file + (params.empty() ? "" : " " + params);
        processorRoute = true;
    }
    if (processorRoute) {
        FindCommandProcessor(ctx);
        if (!ctx.Processor)
            return DosFileNotFound;
        file = ctx.Processor->File;
        params = ctx.Processor->Args + params;
        auto r = Exec(ctx, file, params, ChildStdio{});
        return r.ok() ? r.value : r.error;
    }
    AttachedRedirections attached;
    if (HasRedirection(params)) {
        Redirections redirections = ParseRedirection(params);
        if (!redirections.Ok)
            return launch::RedirectionError;
        params = redirections.Params;
        attached = AttachRedirections(ctx.DosApi(), redirections.Names);
        if (attached.Status)
            return attached.Status;
    }
    auto r = Exec(ctx, file, params, attached.Stdio);
    if (uint16_t failed = attached.Close(); failed && r.ok())
        return static_cast<uint16_t>(launch::RedirectionError | (failed & 0xFF));
    return r.ok() ? r.value : r.error;
}

}  // namespace

LaunchContext::LaunchContext(VirtualPc& pc)
    : Pc(pc), Master(pc.Master()), Environment(pc.Environment()), Heap(pc.Heap()) {
    EndProgram = [&pc](int exitCode, const char* notice) {
        pc.Finish(exitCode);
        std::fputs(notice, stderr);
        std::exit(exitCode);
    };
    // The multiplex answers of 4DOS (D44Dh) and NDOS (E44Dh) count only while COMSPEC names
    // another processor than COMMAND.
    const ResidentDrivers& drivers = pc.Profile().drivers;
    std::string comspec = UpperCaseGerman(Environment.Get("COMSPEC").value_or(""));
    AltShellActive =
        (drivers.fourDos || drivers.nDos) && comspec.find("COMMAND") == std::string::npos;
}

Console* ChildConsoleOf(LaunchContext& ctx) {
    if (!ctx.Pc.ConsoleOpen())
        return nullptr;
    Console& console = ctx.Pc.GetConsole();
    // Run from cron or a pipe with no keys to come, nobody watches the screen: children write
    // to the program's own standard output instead, where the caller collects it.
    const ConsoleOptions& o = console.Options();
    if (o.noTerminal && !o.keys && !o.keysFile)
        return nullptr;
    return &console;
}

uint16_t SpawnProgram(LaunchContext& ctx, std::string_view programFile, std::string_view params,
                      uint16_t swapFlags) {
    FindCommandProcessor(ctx);
    std::string file(programFile);
    std::string p(params);
    int kind = FindExecutable(ctx, file);
    if (kind <= 0)
        return static_cast<uint16_t>(launch::NotFound | (-kind & 0xFF));
    if (kind == 2 || kind == 3) {
        if (!ctx.Processor)
            return launch::NoProcessor;
        p = kind == 2 ? ctx.Processor->Args + "/C " + file + " " + p : ctx.Processor->Args + p;
        file = ctx.Processor->File;
    }
    Redirections redirections;
    if (HasRedirection(p)) {
        redirections = ParseRedirection(p);
        std::size_t nameBytes = 0;
        for (const std::string& n : redirections.Names) nameBytes += n.empty() ? 0 : n.size() + 1;
        if (!redirections.Ok || ctx.Heap.MaxAvail() < nameBytes)
            return launch::RedirectionError;
        p = redirections.Params;
    }
    SwapPlan plan;
    if (uint16_t status = DecideSwap(ctx, plan, swapFlags))
        return status;
    return SwapAndExec(ctx, plan, swapFlags, file, p, redirections.Names);
}

void RunProgram(LaunchContext& ctx, std::string_view commandLine, bool swapAllowed,
                uint16_t swapMode) {
    std::string line(commandLine.substr(0, 255));
    ctx.CommandLength = 0;
    if (ctx.Heap.MaxAvail() < launch::MinimumHeapBytes) {
        ctx.LaunchError = launch::NoHeap;
        return;
    }
    ctx.LaunchError = 0;
    const bool pipe = line.find('|') != std::string::npos;
    // The free heap goes back to DOS for the child, except when the launcher swaps with
    // redirection: then the whole block goes into the image.
    ConventionalMemory& memory = ctx.Pc.Memory();
    const uint16_t fullSize = memory.ReadHeader(ProgramSegment - 1).SizeParagraphs;
    const uint32_t heapTop = (ProgramImageBytes + ctx.Heap.UsedBytes() + 15) / 16;
    const bool shrink = !(HasRedirection(line) && swapAllowed) && heapTop < fullSize;
    if (shrink) {
        if (uint16_t e = memory.Resize(ProgramSegment, static_cast<uint16_t>(heapTop))) {
            ctx.LaunchError = e;
            return;
        }
    }

    std::size_t first = line.find_first_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first);
    const std::string comspec = ctx.Environment.Get("COMSPEC").value_or("");

    std::string file;
    std::string params;
    uint16_t flags = 0;
    bool processorRoute = false;
    if (line.empty()) {
        // The interactive command processor.
        ctx.CommandLength = Length(comspec.size());
        flags = swapMode + PreferXmsHidden;
        processorRoute = true;
    } else {
        std::size_t blank = line.find(' ');
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        bool viaProcessor = true;
        if (word.find('.') != std::string::npos &&
            UpperCaseGerman(word).find(".BTM") == std::string::npos) {
            if (word.find('\\') != std::string::npos) {
                file = word;
                flags = swapMode + PreferXmsHidden;
                viaProcessor = false;
            } else if (auto found = FindDottedWord(ctx, word)) {
                file = *found;
                flags = swapMode + Hidden;
                viaProcessor = false;
            }
        }
        if (viaProcessor) {
            line = "/C " + line;
            ctx.CommandLength = Length(comspec.size() + line.size() + 3);
            params = line;
            flags = swapMode + Hidden;
            processorRoute = true;
        } else {
            params = rest;
            ctx.CommandLength = Length(params.size() + file.size() + 1);
        }
    }

    if (!swapAllowed || pipe) {
        ctx.LaunchError = StartDirectly(ctx, file, params, processorRoute);
    } else {
        ctx.LaunchError = SpawnProgram(ctx, file, params, flags);
    }
    if (shrink) {
        if (uint16_t e = memory.Resize(ProgramSegment, fullSize))
            ctx.LaunchError = e;
    }
}

}  // namespace kx
