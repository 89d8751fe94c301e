// Self-extracting archives: the module from the program folder in front of the archive, the
// s command, and the execute bits the result needs on the host.
#include "outside/rar/rar_sfx.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "outside/rar/rar_dosio.h"
#include "outside/rar/rar_program.h"
#include "platform/pc/program_start.h"
#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// NAME.RAR -> NAME.EXE: the name the s command gives the self-extracting file.
DosPath ExeName(const DosPath& archive) {
    const std::size_t cut = archive.find_last_of("\\:");
    const std::size_t dot = archive.rfind('.');
    const std::size_t stem =
        dot == std::string::npos || (cut != std::string::npos && dot < cut) ? archive.size() : dot;
    return archive.substr(0, stem) + ".EXE";
}

// A long-named archive: that name with ".exe" for its extension, in the case the extension had.
std::optional<LongPlace> LongExeName(Dos& dos, const DosPath& archive) {
    auto place = LongPlaceOf(dos, archive);
    if (!place)
        return std::nullopt;
    const std::string& name = place->name;
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const bool lower = !ext.empty() && std::none_of(ext.begin(), ext.end(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z';
    });
    place->name = name.substr(0, dot) + (lower ? ".exe" : ".EXE");
    return place;
}

}  // namespace

std::optional<Bytes> LoadSfxModule(RarRun& run) {
    std::string name = run.plan.switches.sfxModule.empty() ? std::string(DefaultSfxModule)
                                                           : run.plan.switches.sfxModule;
    // Only a module of the program folder: a path could make any file the stub.
    if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") {
        run.Fail(RarExitUserError, "The sfx module is named without a path: " + Utf8Of(name));
        return std::nullopt;
    }
    const HostPath folder = RunningProgramFile().parent_path();
    HostPath path = folder / Cp437ToUtf8(name, Cp437Mode::FileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        path = folder / Cp437ToUtf8(upper, Cp437Mode::FileName);
        in.open(path, std::ios::binary);
    }
    if (!in) {
        run.Fail(RarExitOpen, "The sfx module " + Utf8Of(name) + " is not in the program folder");
        return std::nullopt;
    }
    Bytes module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (module.empty() || module.size() > SfxStubLimit) {
        run.Fail(RarExitOpen, "The sfx module " + Utf8Of(name) + " cannot be used");
        return std::nullopt;
    }
    return module;
}

RarStatus WriteSfxStub(const Bytes& module, ArchiveSink& out) {
    // The archive starts on a 64 KiB boundary, where readers that search only there find it.
    Bytes stub = module;
    stub.resize(SfxStubSize(module), 0);
    return out.Write(stub.data(), stub.size()) ? RarStatus::Ok : RarStatus::IoError;
}

void MakeExecutable(RarRun& run, const DosPath& name) {
    auto host = run.dos.DosToHost(name);
    struct stat st;
    if (!host.ok() || ::stat(host.value.c_str(), &st) != 0)
        return;
    // Execute wherever reading is allowed, as a compiler's output gets it.
    const mode_t read = st.st_mode & 0444;
    ::chmod(host.value.c_str(), (st.st_mode & 07777) | (read >> 2));
}

int RunMakeSfx(RarRun& run) {
    std::unique_ptr<OpenedArchive> archive = OpenArchiveForReading(run);
    if (!archive)
        return run.exitCode;
    const ArchiveInfo& info = archive->Info();
    if (info.markerOffset > 0) {
        run.Fail(RarExitWarning, Utf8Of(run.plan.archive) + " is self-extracting already");
        return run.exitCode;
    }
    std::optional<Bytes> module = LoadSfxModule(run);
    if (!module)
        return run.exitCode;
    DosPath target = ExeName(run.plan.archive);
    std::string shown = Utf8Of(target);
    DosResult<uint16_t> created{0, DosOk};
    if (auto exe = LongExeName(run.dos, run.plan.archive)) {
        shown = (exe->dir == "." ? std::string() : Utf8Of(exe->dir)) + exe->name;
        // A long-named archive gives a long-named program: its alias would say nothing.
        created = run.dos.CreateLong(exe->dir, exe->name, 0, true);
        if (auto alias = run.dos.ShortNameOf(exe->dir, exe->name); alias.ok())
            target = (exe->dir == "." ? DosPath() : exe->dir) + alias.value;
    } else {
        created = run.dos.CreateNew(target);
    }
    if (!created.ok()) {
        run.Fail(RarExitWrite, "Cannot create " + shown +
                                   (created.error == DosFileExists
                                        ? ": it exists"
                                        : " (DOS error " + std::to_string(created.error) + ")"));
        return run.exitCode;
    }
    bool ok = true;
    {
        DosHandle handle(run.dos, created.value);
        DosFileSink sink(run.dos, handle.Get());
        ok = WriteSfxStub(*module, sink) == RarStatus::Ok;
        Bytes buffer(64 * 1024);
        ByteSource& source = *archive->source;
        for (uint64_t pos = info.markerOffset; ok && pos < source.Size();) {
            const auto n =
                static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), source.Size() - pos));
            ok = source.ReadAt(pos, buffer.data(), n) && sink.Write(buffer.data(), n);
            pos += n;
        }
        ok = handle.Close() == DosOk && ok;
    }
    if (!ok) {
        run.dos.Delete(target);
        run.Fail(RarExitWrite, "Cannot write " + shown);
        return run.exitCode;
    }
    MakeExecutable(run, target);
    run.con.Message("Self-extracting archive " + shown + " written");
    run.con.Message("Done");
    return run.exitCode;
}

}  // namespace kx::rar
