// PROBE.EXE, a DOS program of the suite built for the tests: it appends what it received
// (command tail, argument count, the handed-over environment, where it runs) to the file
// KX_PROBE_OUT names, and acts on words of its tail: PRINT=text writes text to standard
// output, ERR=text to standard error, EXIT=n ends with code n, DIR=mask reports the files
// matching the mask (hidden ones too) with their attributes and sizes, KEY waits for a key
// on its console (at most 5 s) and reports its code. With KX_PROBE_PROC set,
// it also copies what any reader of /proc sees of it (its environment, its command line, the
// targets of its open descriptors) into the file that variable names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/exec/host_command.h"
#include "platform/pc/virtual_pc.h"

namespace {

int g_argc = 0;

int ProbeMain(kx::VirtualPc& pc) {
    kx::Dos& dos = pc.GetDos();
    const std::string& tail = pc.Start().commandTail;
    std::string report = "TAIL=[" + tail + "]\n";
    report += "ARGC=" + std::to_string(g_argc) + "\n";
    report += "PROGRAM=" + pc.Start().programPath + "\n";
    report += std::string("RAW=") + (dos.StdioRaw() ? "1" : "0") + "\n";
    auto cwd = dos.CurrentDirectoryPath();
    report += "CWD=" + (cwd.ok() ? cwd.value : std::string("?")) + "\n";
    if (!pc.Start().hostArgs) {
        const kx::EnvironmentBlock& block = pc.Environment();
        report += "ENVSIZE=" + std::to_string(block.Size()) + "\n";
        for (const std::string& e : block.Entries()) report += "ENV:" + e + "\n";
    }
    if (const char* proc = std::getenv("KX_PROBE_PROC")) {
        std::string seen;
        for (const char* name : {"/proc/self/environ", "/proc/self/cmdline"}) {
            std::ifstream in(name, std::ios::binary);
            seen.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            seen += '\n';
        }
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
            seen += "FD " + std::filesystem::read_symlink(fd.path(), ec).string() + "\n";
        std::ofstream(proc, std::ios::binary) << seen;
    }
    for (const char* name : {"KX_SCREEN", "KX_KEYS", "TERM"}) {
        const char* v = std::getenv(name);
        if (v)
            report += std::string("HOST:") + name + "=" + v + "\n";
    }
    for (const std::string& word : kx::SplitCommandTail(tail)) {
        if (word.rfind("DIR=", 0) != 0)
            continue;
        kx::FindData found;
        const uint8_t files = kx::AttrReadOnly | kx::AttrHidden | kx::AttrSystem | kx::AttrArchive;
        for (kx::DosError e = dos.FindFirst(word.substr(4), files, found); e == kx::DosOk;
             e = dos.FindNext(found)) {
            report += "DIR:" + found.name + " " + std::to_string(found.attributes) + " " +
                      std::to_string(found.size) + "\n";
        }
    }
    for (const std::string& word : kx::SplitCommandTail(tail)) {
        if (word != "KEY")
            continue;
        auto key = pc.GetConsole().NextEvent(5000);
        report += "KEY=" + (key ? std::to_string(key->code) : std::string("none")) + "\n";
    }
    if (const char* out = std::getenv("KX_PROBE_OUT")) {
        int fd = ::open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, report.data(), report.size());
            ::close(fd);
        }
    }
    int code = 0;
    for (const std::string& word : kx::SplitCommandTail(tail)) {
        if (word.rfind("PRINT=", 0) == 0)
            dos.Write(1, word.substr(6) + "\r\n");
        if (word.rfind("ERR=", 0) == 0)
            dos.Write(2, word.substr(4) + "\r\n");
        if (word.rfind("EXIT=", 0) == 0)
            code = std::atoi(word.c_str() + 5);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    return kx::RunDosProgram(argc, argv, "probe", ProbeMain);
}
