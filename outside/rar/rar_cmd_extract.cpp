// x, e, t and p: entries out of the archive, their CRCs checked; extraction stays inside
// the target directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "outside/rar/rar_list.h"
#include "outside/rar/rar_paths.h"
#include "outside/rar/rar_program.h"
#include "outside/rar/rar_select.h"
#include "outside/rar/rar_volume.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/host_attrib.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// Printed entries go to standard output (or the redirection) unchanged.
class ConsoleSink : public ByteSink {
  public:
    explicit ConsoleSink(RarConsole& con) : con_(con) {}
    bool Write(const uint8_t* data, std::size_t count) override {
        return !BreakRequested() &&
               con_.Data(std::string_view(reinterpret_cast<const char*>(data), count));
    }

  private:
    RarConsole& con_;
};

// Extracted data into a host file; a break request ends it as an error.
class BreakableFdSink : public HostFdSink {
  public:
    using HostFdSink::HostFdSink;
    bool Write(const uint8_t* data, std::size_t count) override {
        return !BreakRequested() && HostFdSink::Write(data, count);
    }
};

bool IsUnixEntry(const ArchiveItem& item) {
    return item.header.hostOs == HostUnix;
}

bool IsLinkEntry(const ArchiveItem& item) {
    return IsUnixEntry(item) && (item.header.attr & S_IFMT) == S_IFLNK;
}

// The entry's modification time: the DOS time, with EXT_TIME's odd second and fraction.
timespec EntryTime(const FileHeader& h) {
    timespec t{};
    t.tv_sec =
        FromDosDateTime(static_cast<uint16_t>(h.dosTime >> 16), static_cast<uint16_t>(h.dosTime));
    const ExtMtime ext = DecodeExtMtime(h.extTime);
    if (ext.present) {
        t.tv_sec += ext.extraSecond ? 1 : 0;
        t.tv_nsec = static_cast<long>(ext.hundredNs) * 100;
    }
    return t;
}

std::string JoinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
    return path;
}

bool HasControlCharacters(const std::vector<std::string>& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
        return std::any_of(part.begin(), part.end(),
                           [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; });
    });
}

class Extractor {
  public:
    explicit Extractor(RarRun& run) : run_(run), dos_(run.dos), s_(run.plan.switches) {}

    // Before the first entry: the archive comment, and the target for x and e.
    bool Begin(const ArchiveInfo& info) {
        if (begun_)
            return ready_;
        begun_ = true;
        ShowArchiveComment(run_, info, false);
        const RarCommand command = run_.plan.command;
        const bool writesFiles =
            command == RarCommand::Extract || command == RarCommand::ExtractFlat;
        ready_ = !writesFiles || PrepareTarget();
        return ready_;
    }

    // One entry of the walk in `volume`; false ends it.
    bool Entry(ArchiveReader& reader, const ArchiveItem& item, const DosPath& dosName,
               const DosPath& volume, bool firstVolume) {
        if (!Begin(reader.Info()) || BreakRequested())
            return false;
        // A part continued from the volume before was read with the file's first part.
        if (item.header.flags & FileFlag::SplitBefore) {
            if (firstVolume && Selects(run_, item, dosName))
                run_.Fail(RarExitWarning, Shown(item) +
                                              ": begins in an earlier volume; start with the "
                                              "first volume of the set");
            return true;
        }
        const bool selected = Selects(run_, item, dosName);
        const uint16_t mainFlags = reader.Info().main.flags;
        chained_ = (mainFlags & MainFlag::Volume) && (mainFlags & MainFlag::Solid);
        const bool feeds = chained_ && IsPacked(item.header);
        if (!selected && !feeds)
            return true;
        reader_ = &reader;
        joined_.reset();
        unpacked_ = false;
        ArchiveItem whole;
        if (item.header.flags & FileFlag::SplitAfter) {
            joined_ = std::make_unique<JoinedData>();
            DosPath missing;
            const bool newNumbering = (reader.Info().main.flags & MainFlag::NewNumbering) != 0;
            if (joined_->Gather(run_, reader.Source(), item, volume, newNumbering, missing) !=
                RarStatus::Ok) {
                run_.Fail(RarExitOpen, Shown(item) + ": volume " +
                                           Cp437ToUtf8(missing, Cp437Mode::FileName) +
                                           " is missing or does not continue it");
                joined_.reset();
                stopped_ = true;
                return false;
            }
            whole = item;
            whole.header = joined_->Header();
        }
        const ArchiveItem& entry = joined_ ? whole : item;
        if (selected) {
            ++selected_;
            // Nothing is created for an entry that cannot be decrypted.
            if (RarStatus status = reader.CanExtract(entry); status != RarStatus::Ok) {
                Report(entry, status);
            } else if (run_.plan.command == RarCommand::Test) {
                Test(entry);
            } else if (run_.plan.command == RarCommand::Print) {
                Print(entry);
            } else {
                Extract(entry);
            }
        }
        // A file not asked for, skipped or refused still feeds the state the files after it
        // in its group go on from.
        if (feeds && !unpacked_) {
            NullSink nothing;
            ExtractData(entry, nothing);
        }
        joined_.reset();
        return !BreakRequested();
    }

    bool Stopped() const { return stopped_; }

    RarStatus ExtractData(const ArchiveItem& item, ByteSink& sink) {
        if (item.header.IsDirectory())
            return RarStatus::Ok;
        if (chained_ && IsPacked(item.header))
            return ExtractChained(item, sink);
        if (joined_)
            return reader_->ExtractFrom(*joined_, 0, item.header, sink);
        return reader_->Extract(item, sink);
    }

    // A solid set: every volume has a reader of its own, so the coder state goes from file
    // to file here, through the volumes, each packed file unpacked once and in order.
    RarStatus ExtractChained(const ArchiveItem& item, ByteSink& sink) {
        unpacked_ = true;
        chain_.continues =
            ContinuesSolidState(item.header, reader_->Info().main.flags, firstPacked_);
        firstPacked_ = false;
        if (chain_.continues && chainBroken_) {
            brokenShown_ = true;
            return RarStatus::BadData;
        }
        const RarStatus status =
            joined_ ? reader_->ExtractFrom(*joined_, 0, item.header, sink, &chain_)
                    : reader_->ExtractFrom(reader_->Source(), item.block.DataOffset(), item.header,
                                           sink, &chain_);
        chainBroken_ = status != RarStatus::Ok;
        return status;
    }

    // An entry that could not be unpacked or tested.
    void Report(const ArchiveItem& item, RarStatus status) {
        if (brokenShown_) {
            brokenShown_ = false;
            run_.Fail(RarExitCrc, Shown(item) +
                                      ": cannot be unpacked, an earlier file of its solid group "
                                      "could not be");
            return;
        }
        ReportEntryFailure(run_, item, status, chained_ ? chain_.detail : reader_->Detail());
    }

    int Finish(const ArchiveInfo& info) {
        if (!Begin(info))
            return run_.exitCode;
        RestoreDirectoryTimes();
        ReportDamage(run_, info);
        const RarCommand command = run_.plan.command;
        if (selected_ == 0) {
            run_.Fail(RarExitWarning,
                      "No files to " + std::string(command == RarCommand::Test    ? "test"
                                                   : command == RarCommand::Print ? "print"
                                                                                  : "extract"));
        } else if (command == RarCommand::Test && run_.exitCode == RarExitOk) {
            run_.con.Message("All OK");
        }
        return run_.exitCode;
    }

  private:
    void Test(const ArchiveItem& item) {
        if (item.header.IsDirectory())
            return;
        NullSink nothing;
        RarStatus status = ExtractData(item, nothing);
        if (status != RarStatus::Ok) {
            Report(item, status);
            return;
        }
        run_.con.Message("Testing     " + Shown(item) + "  OK");
    }

    void Print(const ArchiveItem& item) {
        if (item.header.IsDirectory())
            return;
        run_.con.Message("Printing    " + Shown(item));
        ConsoleSink sink(run_.con);
        RarStatus status = ExtractData(item, sink);
        if (status != RarStatus::Ok)
            Report(item, status);
    }

    // The destination of x and e (the current directory without one), created when missing.
    bool PrepareTarget() {
        DosPath dest = run_.plan.destination.empty() ? DosPath(".") : run_.plan.destination;
        auto full = dos_.FullPath(StripTrailingBackslash(dest));
        if (!full.ok()) {
            run_.Fail(RarExitOpen, "Cannot reach " + Utf8Of(dest));
            return false;
        }
        target_ = full.value;
        // A drive's root always exists.
        if (target_.size() > 3 && !MakeTarget())
            return false;
        OpenHostTarget();
        return true;
    }

    // Below a host folder files are made on the host itself, each level opened without
    // following links: no 64-byte DOS path limit, names exactly as stored, links and modes.
    void OpenHostTarget() {
        auto host = dos_.DosToHost(target_);
        if (!host.ok())
            return;
        HostFile root(::open(host.value.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.IsOpen()) {
            hostRoot_ = host.value;
            rootFd_ = std::move(root);
        }
    }

    bool MakeTarget() {
        if (auto attr = dos_.GetAttributes(target_); attr.ok() && (attr.value & AttrDirectory))
            return true;
        // Every missing level of a destination typed in DOS form.
        for (std::size_t pos = target_.find('\\', 3);; pos = target_.find('\\', pos + 1)) {
            DosPath level = pos == std::string::npos ? target_ : target_.substr(0, pos);
            if (!dos_.GetAttributes(level).ok()) {
                if (DosError e = dos_.MakeDirectory(level)) {
                    run_.Fail(RarExitWrite, "Cannot create " + Utf8Of(level) + " (DOS error " +
                                                std::to_string(e) + ")");
                    return false;
                }
            }
            if (pos == std::string::npos)
                return true;
        }
    }

    // Whether the host entry behind a DOS path is a symbolic link, which extraction never
    // follows: it could lead anywhere outside the target.
    bool IsLink(const DosPath& path) {
        auto host = dos_.DosToHost(path);
        std::error_code ec;
        return host.ok() &&
               std::filesystem::is_symlink(std::filesystem::symlink_status(host.value, ec));
    }

    // One directory level below `dir` by its real name, made when missing. A level met
    // once is known: it was checked (or made) then.
    std::optional<DosPath> EnterDirectory(const DosPath& dir, const std::string& longName,
                                          const ArchiveItem& item) {
        const std::string key = dir + '\x01' + longName;
        if (auto known = knownDirs_.find(key); known != knownDirs_.end())
            return known->second;
        auto shortName = dos_.ShortNameOf(dir, longName);
        if (!shortName.ok()) {
            run_.Fail(RarExitWrite, Shown(item) + ": cannot create " + longName);
            return std::nullopt;
        }
        DosPath full = JoinPath(dir, shortName.value);
        if (IsLink(full)) {
            run_.Fail(RarExitWarning, Shown(item) + ": " + longName +
                                          " is a link that could lead out of the target; skipped");
            return std::nullopt;
        }
        if (auto attr = dos_.GetAttributes(full); attr.ok()) {
            if (!(attr.value & AttrDirectory)) {
                run_.Fail(RarExitWarning, Shown(item) + ": a file " + longName +
                                              " stands where its directory belongs; skipped");
                return std::nullopt;
            }
        } else if (DosError e = dos_.MakeDirectoryLong(dir, longName)) {
            run_.Fail(RarExitWrite, Shown(item) + ": cannot create the directory " + longName +
                                        " (DOS error " + std::to_string(e) + ")");
            return std::nullopt;
        } else {
            shortName = dos_.ShortNameOf(dir, longName);
            full = JoinPath(dir, shortName.value);
        }
        knownDirs_.emplace(key, full);
        return full;
    }

    // Whether the entry goes where `exists` says something stands: never over a directory;
    // -f only over a file, -u and -f only over an older one (a link is always replaced); then
    // the overwrite rules. Says why where it skips.
    bool MayPlace(const std::string& shown, bool exists, bool directoryThere, bool linkThere,
                  bool notOlderThere) {
        if (directoryThere) {
            run_.Fail(RarExitWarning, shown + ": a directory of that name exists; skipped");
            return false;
        }
        if (!exists)
            return !s_.freshenOnly;
        if ((s_.updateNewer || s_.freshenOnly) && !linkThere && notOlderThere)
            return false;
        if (!MayOverwrite(shown)) {
            run_.con.Message("Skipped     " + shown);
            return false;
        }
        return true;
    }

    // Whether an existing file may be replaced: -o+ / -o-, -y, an earlier "all", or the user.
    bool MayOverwrite(const std::string& shown) {
        if (s_.overwrite)
            return *s_.overwrite;
        if (s_.assumeYes || overwriteAll_)
            return true;
        char answer = run_.con.Ask(shown + " exists. Overwrite? [J/N/A]");
        if (answer == 'A')
            overwriteAll_ = true;
        return answer == 'J' || answer == 'A';
    }

    void Extract(const ArchiveItem& item) {
        std::vector<std::string> parts =
            ExtractComponents(run_.plan.command, s_, item.name, IsUnixEntry(item));
        const bool directory = item.header.IsDirectory();
        if (directory && run_.plan.command == RarCommand::ExtractFlat)
            return;
        if (parts.empty()) {
            run_.Fail(RarExitWarning, Shown(item) + ": no name that may be created; skipped");
            return;
        }
        if (HasControlCharacters(parts)) {
            run_.con.Message(Shown(item) + ": the name holds control characters (shown as ?)");
        }
        if (rootFd_.IsOpen()) {
            ExtractOnHost(item, parts, directory);
            return;
        }
        if (IsLinkEntry(item)) {
            run_.Fail(RarExitWarning,
                      Shown(item) + ": a symbolic link cannot be made on this drive; skipped");
            return;
        }
        DosPath dir = target_;
        const std::size_t levels = directory ? parts.size() : parts.size() - 1;
        for (std::size_t i = 0; i < levels; ++i) {
            std::optional<DosPath> next = EnterDirectory(dir, parts[i], item);
            if (!next)
                return;
            dir = *next;
        }
        if (directory) {
            run_.con.Message("Creating    " + Shown(item) + "  OK");
            return;
        }
        PlaceFile(dir, parts.back(), item);
    }

    void PlaceFile(const DosPath& dir, const std::string& longName, const ArchiveItem& item) {
        // Most files are new: creating one that must not exist finds out in one call, and a
        // link in its place counts as existing.
        if (!s_.freshenOnly) {
            auto created = dos_.CreateLong(dir, longName, 0, true);
            if (created.ok()) {
                WriteFile(dir, longName, item, created.value);
                return;
            }
            if (created.error != DosFileExists) {
                run_.Fail(RarExitWrite, Shown(item) + ": cannot create (DOS error " +
                                            std::to_string(created.error) + ")");
                return;
            }
        }
        ReplaceFile(dir, longName, item);
    }

    void ReplaceFile(const DosPath& dir, const std::string& longName, const ArchiveItem& item) {
        const std::string shown = Shown(item);
        auto shortName = dos_.ShortNameOf(dir, longName);
        if (!shortName.ok()) {
            run_.Fail(RarExitWrite, shown + ": cannot create " + longName);
            return;
        }
        const DosPath full = JoinPath(dir, shortName.value);
        const bool link = IsLink(full);
        auto attr = dos_.GetAttributes(full);
        const bool exists = link || attr.ok();
        if (!MayPlace(shown, exists, exists && !link && (attr.value & AttrDirectory), link,
                      exists && !link && item.header.dosTime <= FileDosTime(dos_, full))) {
            return;
        }
        if (exists) {
            // A link in the file's place is removed, never written through.
            if (link) {
                dos_.Delete(full);
            } else if (attr.value & AttrReadOnly) {
                dos_.SetAttributes(full, attr.value & ~AttrReadOnly);
            }
        }
        auto created = dos_.CreateLong(dir, longName, 0, !exists || link);
        if (!created.ok()) {
            run_.Fail(RarExitWrite,
                      shown + ": cannot create (DOS error " + std::to_string(created.error) + ")");
            return;
        }
        WriteFile(dir, longName, item, created.value);
    }

    void WriteFile(const DosPath& dir, const std::string& longName, const ArchiveItem& item,
                   uint16_t handleNumber) {
        RarStatus status;
        {
            DosHandle handle(dos_, handleNumber);
            DosFileSink sink(dos_, handle.Get());
            status = ExtractData(item, sink);
            dos_.SetFileDateTime(handle.Get(), item.header.dosTime);
        }
        uint8_t kept = static_cast<uint8_t>(DosAttributesOf(item.header) &
                                            (AttrReadOnly | AttrHidden | AttrSystem));
        if (status != RarStatus::Ok || kept) {
            auto shortName = dos_.ShortNameOf(dir, longName);
            const DosPath full = JoinPath(dir, shortName.value);
            if (status != RarStatus::Ok) {
                // Damaged data never stands under the entry's name as if it were the file.
                dos_.Delete(full);
                Report(item, status);
                return;
            }
            dos_.SetAttributes(full, kept | AttrArchive);
        }
        run_.con.Message("Extracting  " + Shown(item) + "  OK");
    }

    // The directory of `count` leading components below the target, made where missing; the
    // last one is kept open, as most entries of an archive share their directory.
    int HostDirectory(const std::vector<std::string>& parts, std::size_t count,
                      const ArchiveItem& item) {
        if (count == 0)
            return rootFd_.Fd();
        const std::string key = JoinParts(parts, count);
        if (lastDir_.IsOpen() && key == lastDirKey_)
            return lastDir_.Fd();
        BeneathResult dir = OpenBeneath(
            rootFd_.Fd(), std::vector<std::string>(parts.begin(), parts.begin() + count),
            BeneathKind::Directory, false);
        if (!dir.file.IsOpen()) {
            if (dir.error == ELOOP) {
                run_.Fail(RarExitWarning,
                          Shown(item) +
                              ": a link stands in its path and could lead out of the "
                              "target; skipped");
            } else if (dir.error == ENOTDIR || dir.error == EEXIST) {
                run_.Fail(RarExitWarning,
                          Shown(item) + ": a file stands where its directory belongs; skipped");
            } else {
                run_.Fail(RarExitWrite, Shown(item) + ": cannot create its directory (" +
                                            std::strerror(dir.error) + ")");
            }
            return -1;
        }
        lastDir_ = std::move(dir.file);
        lastDirKey_ = key;
        return lastDir_.Fd();
    }

    void ExtractOnHost(const ArchiveItem& item, const std::vector<std::string>& parts,
                       bool directory) {
        const std::size_t levels = directory ? parts.size() : parts.size() - 1;
        const int dirFd = HostDirectory(parts, levels, item);
        if (dirFd < 0)
            return;
        if (directory) {
            // Its time is set once everything inside it has been written.
            hostDirs_.push_back({JoinParts(parts, parts.size()), EntryTime(item.header),
                                 IsUnixEntry(item) ? item.header.attr & 07777 : 0});
            run_.con.Message("Creating    " + Shown(item) + "  OK");
            return;
        }
        const std::string& name = parts.back();
        const std::string shown = Shown(item);
        struct stat st;
        const bool exists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool linkThere = exists && S_ISLNK(st.st_mode);
        if (!MayPlace(shown, exists, exists && S_ISDIR(st.st_mode), linkThere,
                      exists && EntryTime(item.header).tv_sec <= st.st_mtime)) {
            return;
        }
        if (IsLinkEntry(item)) {
            MakeLink(item, parts, dirFd, exists);
            return;
        }
        int error = 0;
        HostFile file = CreateFileBeneath(dirFd, name, exists, error);
        if (!file.IsOpen()) {
            run_.Fail(RarExitWrite, shown + ": cannot create (" + std::strerror(error) + ")");
            return;
        }
        BreakableFdSink sink(file.Fd());
        RarStatus status = ExtractData(item, sink);
        if (status != RarStatus::Ok) {
            // Damaged data never stands under the entry's name as if it were the file.
            file.Close();
            ::unlinkat(dirFd, name.c_str(), 0);
            Report(item, status);
            return;
        }
        const FileHeader& h = item.header;
        if (IsUnixEntry(item)) {
            // Set-id bits from an archive are not given away.
            ::fchmod(file.Fd(), h.attr & 0777);
        }
        const timespec times[2] = {{0, UTIME_OMIT}, EntryTime(h)};
        ::futimens(file.Fd(), times);
        file.Close();
        const uint8_t kept =
            static_cast<uint8_t>(DosAttributesOf(h) & (AttrReadOnly | AttrHidden | AttrSystem));
        if (!IsUnixEntry(item) && kept)
            SetHostAttributes(hostRoot_ / JoinParts(parts, parts.size()), kept | AttrArchive);
        run_.con.Message("Extracting  " + shown + "  OK");
    }

    // A link is made only when what it points to lies inside the target.
    void MakeLink(const ArchiveItem& item, const std::vector<std::string>& parts, int dirFd,
                  bool replace) {
        const std::string shown = Shown(item);
        if (item.header.unpSize > 4096) {
            run_.Fail(RarExitWarning, shown + ": link target too long; skipped");
            return;
        }
        MemorySink target;
        RarStatus status = ExtractData(item, target);
        if (status != RarStatus::Ok) {
            Report(item, status);
            return;
        }
        const std::string text(target.bytes.begin(), target.bytes.end());
        const std::vector<std::string> linkDir(parts.begin(), parts.end() - 1);
        if (text.find('\0') != std::string::npos || !LinkStaysInside(linkDir, text)) {
            run_.Fail(RarExitWarning,
                      shown + ": a link that leads out of the target folder; skipped");
            return;
        }
        const std::string& name = parts.back();
        if (replace && ::unlinkat(dirFd, name.c_str(), 0) != 0) {
            run_.Fail(RarExitWrite, shown + ": cannot replace (" + std::strerror(errno) + ")");
            return;
        }
        if (::symlinkat(text.c_str(), dirFd, name.c_str()) != 0) {
            run_.Fail(RarExitWrite,
                      shown + ": cannot create the link (" + std::strerror(errno) + ")");
            return;
        }
        const timespec times[2] = {{0, UTIME_OMIT}, EntryTime(item.header)};
        ::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        run_.con.Message("Extracting  " + shown + "  OK");
    }

    // Directories get their stored times last, deepest first: writing into one changes it.
    void RestoreDirectoryTimes() {
        std::stable_sort(hostDirs_.begin(), hostDirs_.end(),
                         [](const HostDir& a, const HostDir& b) {
                             return std::count(a.path.begin(), a.path.end(), '/') >
                                    std::count(b.path.begin(), b.path.end(), '/');
                         });
        lastDir_.Close();
        for (const HostDir& d : hostDirs_) {
            std::vector<std::string> parts = SafeEntryComponents(d.path, true);
            BeneathResult dir = OpenBeneath(rootFd_.Fd(), parts, BeneathKind::Directory, false);
            if (!dir.file.IsOpen())
                continue;
            if (d.mode)
                ::fchmod(dir.file.Fd(), d.mode & 0777);
            const timespec times[2] = {{0, UTIME_OMIT}, d.mtime};
            ::futimens(dir.file.Fd(), times);
        }
    }

    struct HostDir {
        std::string path;  // components below the target, '/' between them
        timespec mtime;
        uint32_t mode;  // Unix permission bits; 0: as made
    };

    RarRun& run_;
    Dos& dos_;
    ArchiveReader* reader_ = nullptr;
    std::unique_ptr<JoinedData> joined_;  // the entry's data when it spans volumes
    bool chained_ = false;                // a solid volume set: the state is carried by chain_
    UnpackState chain_;
    bool firstPacked_ = true;             // no packed file of the set came before
    bool chainBroken_ = false;            // the last packed file failed: its group cannot go on
    bool brokenShown_ = false;            // the failure to report is that of an earlier file
    bool unpacked_ = false;               // the entry's data went through the chain
    bool stopped_ = false;                // a volume is missing: the walk ends
    bool begun_ = false;
    bool ready_ = false;
    unsigned selected_ = 0;
    const RarSwitches& s_;
    DosPath target_;
    HostPath hostRoot_;
    HostFile rootFd_;
    HostFile lastDir_;
    std::string lastDirKey_;
    std::vector<HostDir> hostDirs_;
    bool overwriteAll_ = false;
    std::map<std::string, DosPath> knownDirs_;  // dir + real name -> the level's DOS path
};

}  // namespace

int RunExtract(RarRun& run) {
    Extractor extractor(run);
    DosPath volume = run.plan.archive;
    ArchiveInfo last;
    for (bool first = true;; first = false) {
        std::unique_ptr<OpenedArchive> archive = OpenArchiveForReading(
            run, volume,
            [&](ArchiveReader& reader, const ArchiveItem& item, const DosPath& dosName) {
                return extractor.Entry(reader, item, dosName, volume, first);
            });
        if (!archive)
            return run.exitCode;
        last = archive->Info();
        if (extractor.Stopped())
            break;
        std::optional<DosPath> next = NextVolumeToWalk(run, volume, last);
        if (!next)
            break;
        volume = *next;
    }
    return extractor.Finish(last);
}

}  // namespace kx::rar
