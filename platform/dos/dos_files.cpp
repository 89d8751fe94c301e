// Opening and creating files, devices, directories, attributes and the long-name calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/short_name.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Carries out the DOS calls that name a file, directory or device by path, plus their long-name
// variants. A call gets the path resolved and its drive readied, refuses what it can't accept and
// splits devices from files before the Drive does the work. Opens for the program end in an
// OpenFile handed to AddHandle; OpenForHost returns a bare host descriptor instead. Making or
// opening by long name resolves only the directory and takes the last name separately.
DeviceKind DeviceOf(std::string_view name) {
    std::string base = UpperCaseGerman(name.substr(0, name.find('.')));
    if (base == "NUL" || base == "CLOCK$")
        return DeviceKind::Nul;
    if (base == "CON")
        return DeviceKind::Con;
    // A prefix match, so COM1 to COM4 all land here. Pass only names already known to be devices:
    // whatever matches nothing falls through to the printer kind.
    if (base == "AUX" || base.rfind("COM", 0) == 0)
        return DeviceKind::Aux;
    return DeviceKind::Prn;  // PRN, LPT1-3
}

// The guard makes the root its own parent; end() - 1 on an empty path would be undefined.
DrivePath Parent(const DrivePath& path) {
    return path.empty() ? path : DrivePath(path.begin(), path.end() - 1);
}

}  // namespace

void Dos::SetStdioRaw(bool raw) {
    stdioRaw_ = raw;
}

// Fills `resolved` and `drive` even when it returns badName for a missing last name. Callers that
// accept the root or ".." recognise that case by a non-null drive with an empty lastAsGiven; after
// an earlier failure, drive is still the nullptr they passed in.
DosError Dos::ReadyPath(std::string_view path, ResolvedPath& resolved, Drive*& drive,
                        DosError badName) {
    auto r = Resolve(path);
    if (!r.ok())
        return r.error == DosFileNotFound ? badName : r.error;
    auto ready = ReadyDrive(r.value.drive);
    if (!ready.ok())
        return ready.error;
    resolved = std::move(r.value);
    drive = ready.value;
    if (resolved.lastAsGiven.empty())
        return badName;
    return DosOk;
}

// Makes up a directory entry for a device: the name without its extension, the device attribute
// and the current time as its date. An empty `dir` is the root and needs no lookup.
DosResult<DirEntry> Dos::DeviceEntry(Drive* drive, const DrivePath& dir, std::string_view name) {
    // Devices are found in every directory that exists ("IF EXIST C:\DIR\NUL").
    if (!dir.empty()) {
        auto parent = drive->StatKind(dir);
        if (!parent.ok() || !(parent.value.attributes & AttrDirectory)) {
            return {{}, DosPathNotFound};
        }
    }
    DirEntry e;
    e.shortName = UpperCaseGerman(name.substr(0, name.find('.')));
    e.longName = Cp437ToUtf8(e.shortName);
    e.attributes = AttrDevice;
    DosDateTime now = ToDosDateTime(time(nullptr));
    e.date = now.date;
    e.time = now.time;
    return {e, DosOk};
}

DosError Dos::DeviceWriteError(std::string_view name) const {
    DeviceKind kind = DeviceOf(name);
    if (kind == DeviceKind::Prn)
        return PrinterWriteError(profile_, PrinterPortOf(name).value_or(0));
    // No serial port is attached to anything.
    return kind == DeviceKind::Aux ? DosWriteFault : DosOk;
}

// Opening for reading needs only an existing directory. Any write access also asks
// DeviceWriteError and, for a printer, starts a print job that the OpenFile keeps, so opening LPT1
// just to read starts none.
DosResult<uint16_t> Dos::OpenDevice(const ResolvedPath& path, Drive* drive, OpenAccess access) {
    const std::string& name = path.components.back();
    auto entry = DeviceEntry(drive, Parent(path.components), name);
    if (!entry.ok())
        return {0, entry.error};
    auto file = std::make_unique<OpenFile>();
    file->device = DeviceOf(name);
    file->access = access;
    if (access != OpenAccess::Read) {
        // Asked before StartPrintJob, so no job is started for a printer that already reports an
        // error.
        if (DosError e = DeviceWriteError(name))
            return {0, e};
        if (file->device == DeviceKind::Prn) {
            file->printerPort = PrinterPortOf(name).value_or(0);
            auto job = StartPrintJob(profile_, file->printerPort);
            if (!job.ok())
                return {0, job.error};
            file->printJob = job.value;
        }
    }
    return AddHandle(std::move(file));
}

DosResult<uint16_t> Dos::CreateOrTruncate(std::string_view path, uint8_t attributes,
                                          CreateMode mode) {
    ResolvedPath r;
    Drive* drive = nullptr;
    if (DosError e = ReadyPath(path, r, drive, DosPathNotFound))
        return {0, e};
    if (HasWildcards(r.lastAsGiven))
        return {0, DosPathNotFound};
    // Devices are split off before the attribute test and ignore `mode`: CreateNew on NUL simply
    // opens it. ReadWrite sends a printer through the write checks and starts its job.
    if (r.isDevice)
        return OpenDevice(r, drive, OpenAccess::ReadWrite);
    if (attributes & (AttrVolume | AttrDirectory))
        return {0, DosAccessDenied};
    auto created = drive->Create(Parent(r.components), r.lastAsGiven, attributes, mode);
    if (!created.ok())
        return {0, created.error};
    auto file = std::make_unique<OpenFile>();
    file->file = std::move(created.value);
    return AddHandle(std::move(file));
}

// For CON the result is -1 with DosOk, so callers must test the error, not the descriptor, to
// recognise a failure.
DosResult<int> Dos::OpenForHost(std::string_view path, HostHandleMode mode) {
    ResolvedPath r;
    Drive* drive = nullptr;
    const bool reading = mode == HostHandleMode::Read;
    if (DosError e = ReadyPath(path, r, drive, reading ? DosFileNotFound : DosPathNotFound))
        return {-1, e};
    if (HasWildcards(r.lastAsGiven))
        return {-1, reading ? DosFileNotFound : DosPathNotFound};
    if (r.isDevice) {
        auto entry = DeviceEntry(drive, Parent(r.components), r.components.back());
        if (!entry.ok())
            return {-1, entry.error};
        DeviceKind kind = DeviceOf(r.components.back());
        if (kind == DeviceKind::Con)
            return {-1, DosOk};
        // Writing to a serial port always stops here, as DeviceWriteError gives DosWriteFault for
        // it. The /dev/null open below is thus reached by NUL in either direction and by AUX or
        // PRN when reading.
        if (kind != DeviceKind::Nul && !reading) {
            if (DosError e = DeviceWriteError(r.components.back()))
                return {-1, e};
        }
        if (kind == DeviceKind::Prn && !reading) {
            auto job = StartPrintJob(profile_, PrinterPortOf(r.components.back()).value_or(0));
            if (!job.ok())
                return {-1, job.error};
            // Only a job with a command process is recorded; without one there is nothing to wait
            // for.
            struct stat st {};
            if (job.value.command > 0 && ::fstat(job.value.fd, &st) == 0)
                hostPrintJobs_.push_back({job.value.fd, st.st_ino, job.value.command});
            return {job.value.fd, DosOk};
        }
        int fd = ::open("/dev/null", (reading ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        return fd >= 0 ? DosResult<int>{fd, DosOk} : DosResult<int>{-1, DosGeneralFailure};
    }
    DosResult<std::unique_ptr<DriveFile>> file{};
    // Append tries the existing file first and moves to its end. Only a file-not-found from that
    // open leads to a create; other errors, such as access denied, are returned as they are.
    if (mode != HostHandleMode::Write) {
        file = drive->Open(r.components, reading ? OpenAccess::Read : OpenAccess::Write);
        if (file.ok() && mode == HostHandleMode::Append) {
            auto end = file.value->Seek(0, SeekOrigin::End);
            if (!end.ok())
                return {-1, end.error};
        }
    }
    if (mode == HostHandleMode::Write || (mode == HostHandleMode::Append && file.error == DosFileNotFound))
        file = drive->Create(Parent(r.components), r.lastAsGiven, 0, CreateMode::Truncate);
    if (!file.ok())
        return {-1, file.error};
    // The duplicate must be made before Close. It shares the file offset with the original, so the
    // append position survives, and the minimum of 3 keeps it off descriptors 0 to 2 even if one
    // of those is free.
    int own = file.value->HostDescriptor();
    // A file inside a disk image has no descriptor a host process could write to.
    int fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 3) : -1;
    file.value->Close();
    if (fd < 0)
        return {-1, own >= 0 ? DosTooManyOpenFiles : DosAccessDenied};
    return {fd, DosOk};
}

DosResult<uint16_t> Dos::Create(std::string_view path, uint8_t attributes) {
    return CreateOrTruncate(path, attributes, CreateMode::Truncate);
}

DosResult<uint16_t> Dos::CreateNew(std::string_view path, uint8_t attributes) {
    return CreateOrTruncate(path, attributes, CreateMode::MustNotExist);
}

DosResult<uint16_t> Dos::CreatePrivate(std::string_view path, uint8_t attributes) {
    return CreateOrTruncate(path, attributes, CreateMode::Private);
}

DosResult<uint16_t> Dos::Open(std::string_view path, OpenAccess access) {
    // Checked before the path is looked at: an access value of 3 on a missing file gives
    // DosInvalidAccess, not DosFileNotFound.
    if (static_cast<uint8_t>(access) > 2)
        return {0, DosInvalidAccess};
    ResolvedPath r;
    Drive* drive = nullptr;
    if (DosError e = ReadyPath(path, r, drive, DosFileNotFound))
        return {0, e};
    if (HasWildcards(r.lastAsGiven))
        return {0, DosFileNotFound};
    if (r.isDevice)
        return OpenDevice(r, drive, access);
    auto opened = drive->Open(r.components, access);
    if (!opened.ok())
        return {0, opened.error};
    auto file = std::make_unique<OpenFile>();
    file->file = std::move(opened.value);
    file->access = access;
    return AddHandle(std::move(file));
}

DosError Dos::Delete(std::string_view path) {
    ResolvedPath r;
    Drive* drive = nullptr;
    if (DosError e = ReadyPath(path, r, drive, DosFileNotFound))
        return e;
    if (HasWildcards(r.lastAsGiven))
        return DosFileNotFound;
    if (r.isDevice)
        return DosAccessDenied;
    return drive->Delete(r.components);
}

DosError Dos::Rename(std::string_view from, std::string_view to) {
    ResolvedPath src, dst;
    Drive* srcDrive = nullptr;
    if (DosError e = ReadyPath(from, src, srcDrive, DosFileNotFound))
        return e;
    auto r = Resolve(to);
    if (!r.ok())
        return r.error == DosFileNotFound ? DosPathNotFound : r.error;
    dst = std::move(r.value);
    // Physical drives are compared, not letters: if B stands for A, renaming A:X to B:Y passes.
    // That is also why only the source drive is readied.
    if (PhysicalDrive(src.drive) != PhysicalDrive(dst.drive))
        return DosNotSameDevice;
    if (dst.lastAsGiven.empty())
        return DosPathNotFound;
    if (HasWildcards(src.lastAsGiven) || HasWildcards(dst.lastAsGiven))
        return DosFileNotFound;
    if (src.isDevice || dst.isDevice)
        return DosAccessDenied;
    return srcDrive->Rename(src.components, Parent(dst.components), dst.lastAsGiven);
}

DosError Dos::MakeDirectory(std::string_view path) {
    ResolvedPath r;
    Drive* drive = nullptr;
    if (DosError e = ReadyPath(path, r, drive, DosPathNotFound)) {
        return drive && r.lastAsGiven.empty() ? DosAccessDenied : e;  // the root or "..": exists
    }
    if (HasWildcards(r.lastAsGiven))
        return DosPathNotFound;
    if (r.isDevice)
        return DosAccessDenied;
    if (DosDirectoryTooLong(r.components, r.components.size()))
        return DosPathNotFound;
    return drive->MakeDirectory(Parent(r.components), r.lastAsGiven);
}

// An empty last name alone doesn't stop the call: C:\A\B\.. resolves to C:\A and goes on to the
// checks below. Only a path with no components left, the root, is refused outright.
DosError Dos::RemoveDirectory(std::string_view path) {
    ResolvedPath r;
    Drive* drive = nullptr;
    DosError e = ReadyPath(path, r, drive, DosPathNotFound);
    if (e && !(drive && r.lastAsGiven.empty()))
        return e;
    if (r.components.empty())
        return DosAccessDenied;  // the root
    if (HasWildcards(r.lastAsGiven) || r.isDevice)
        return DosPathNotFound;
    // Every letter has its own current directory ('D' is index 3), so D:\WORK can be protected
    // while C is the current drive.
    DrivePath current = currentDirs_[static_cast<std::size_t>(r.drive - 'A')];
    if (current == r.components)
        return DosCurrentDirectory;
    return drive->RemoveDirectory(r.components);
}

DosResult<uint8_t> Dos::GetAttributes(std::string_view path) {
    ResolvedPath r;
    Drive* drive = nullptr;
    DosError e = ReadyPath(path, r, drive, DosFileNotFound);
    // The root has no last name but does have attributes, so it goes on to Stat with empty
    // components.
    if (e && !(drive && r.lastAsGiven.empty()))
        return {0, e};
    if (HasWildcards(r.lastAsGiven))
        return {0, DosFileNotFound};
    if (r.isDevice) {
        auto entry = DeviceEntry(drive, Parent(r.components), r.components.back());
        return {entry.value.attributes, entry.error};
    }
    auto entry = drive->Stat(r.components);
    return {entry.value.attributes, entry.error};
}

// Unlike GetAttributes, this doesn't let the root through; it gives DosFileNotFound.
DosError Dos::SetAttributes(std::string_view path, uint8_t attributes) {
    ResolvedPath r;
    Drive* drive = nullptr;
    if (DosError e = ReadyPath(path, r, drive, DosFileNotFound))
        return e;
    if (HasWildcards(r.lastAsGiven))
        return DosFileNotFound;
    if (r.isDevice)
        return DosAccessDenied;
    // Other bits are refused, not masked off: writing back a directory's attributes with the
    // directory bit still set changes nothing.
    if (attributes & ~(AttrReadOnly | AttrHidden | AttrSystem | AttrArchive)) {
        return DosAccessDenied;
    }
    return drive->SetAttributes(r.components, attributes);
}

DosResult<std::string> Dos::LongName(std::string_view path) {
    ResolvedPath r;
    Drive* drive = nullptr;
    DosError e = ReadyPath(path, r, drive, DosFileNotFound);
    if (e && !(drive && r.lastAsGiven.empty()))
        return {{}, e};
    if (r.isDevice)
        return {Cp437ToUtf8(r.components.back()), DosOk};
    auto entry = drive->StatKind(r.components);
    return {entry.value.longName, entry.error};
}

DosResult<uint16_t> Dos::OpenLong(std::string_view dir, std::string_view longName,
                                  OpenAccess access) {
    auto shortName = ShortNameOf(dir, longName);
    if (!shortName.ok())
        return {0, shortName.error};
    // Neither result is checked because ShortNameOf has just resolved the same `dir` and readied
    // the same drive, returning an error if either failed. That call must stay ahead of these
    // lines.
    auto r = Resolve(dir);
    DrivePath path = r.value.components;
    path.push_back(shortName.value);
    auto drive = ReadyDrive(r.value.drive);
    auto opened = drive.value->Open(path, access);
    if (!opened.ok())
        return {0, opened.error};
    auto file = std::make_unique<OpenFile>();
    file->file = std::move(opened.value);
    file->access = access;
    return AddHandle(std::move(file));
}

// The drive gets the long name itself, so no alias is worked out here. A file-not-found for `dir`
// becomes path-not-found, since it concerns a directory on the way and not the file asked for.
DosResult<uint16_t> Dos::CreateLong(std::string_view dir, std::string_view longName,
                                    uint8_t attributes, bool mustNotExist) {
    if (!IsSingleHostName(longName))
        return {0, DosPathNotFound};
    auto r = Resolve(dir);
    if (!r.ok())
        return {0, r.error == DosFileNotFound ? DosPathNotFound : r.error};
    auto drive = ReadyDrive(r.value.drive);
    if (!drive.ok())
        return {0, drive.error};
    auto created =
        drive.value->CreateLong(r.value.components, longName, attributes,
                                mustNotExist ? CreateMode::MustNotExist : CreateMode::Truncate);
    if (!created.ok())
        return {0, created.error};
    auto file = std::make_unique<OpenFile>();
    file->file = std::move(created.value);
    return AddHandle(std::move(file));
}

DosError Dos::MakeDirectoryLong(std::string_view dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return DosPathNotFound;
    auto r = Resolve(dir);
    if (!r.ok())
        return r.error == DosFileNotFound ? DosPathNotFound : r.error;
    auto drive = ReadyDrive(r.value.drive);
    if (!drive.ok())
        return drive.error;
    return drive.value->MakeDirectoryLong(r.value.components, longName);
}

// OpenLong relies on this for its checks of name, directory and drive, so the early returns here
// guard that call too.
DosResult<DosPath> Dos::ShortNameOf(std::string_view dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return {{}, DosPathNotFound};
    auto r = Resolve(dir);
    if (!r.ok())
        return {{}, r.error == DosFileNotFound ? DosPathNotFound : r.error};
    auto drive = ReadyDrive(r.value.drive);
    if (!drive.ok())
        return {{}, drive.error};
    return drive.value->ShortNameOf(r.value.components, longName);
}

}  // namespace kx
