// The self-extracting module: a host program that finds the archive appended to its own file
// and lists, tests or extracts it into the current directory, never outside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "outside/rar/rar_list.h"
#include "outside/rar/rar_paths.h"
#include "outside/rar/rar_reader.h"
#include "platform/dos/dos_time.h"

namespace kx::rar {
namespace {

// Messages go to stderr, so the listing that -l prints to stdout can be piped on without them.
void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The password for encrypted entries, typed on the terminal without echo. It is never read
// from a pipe or a file, so without a terminal the run ends with the reason said.
std::unique_ptr<Password> AskPassword() {
    // /dev/tty reaches the controlling terminal even when stdin and stdout are redirected.
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        Say("The archive is encrypted: its password is typed on a terminal, and there is none");
        return nullptr;
    }
    // Echo goes off before the prompt shows: the flush of that switch would drop a password
    // typed (or pasted) the moment the prompt appears.
    termios saved{};
    // Without readable settings, `saved` is still all zero and must not be written back;
    // `terminal` guards both the switch and the restore.
    const bool terminal = ::tcgetattr(tty, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const char prompt[] = "Password: ";
    (void)!::write(tty, prompt, sizeof prompt - 1);
    // Reading stops at a newline, at end of input or on a read error. An empty line still gives a
    // Password object; null means only that no terminal could be opened.
    std::string line;
    char c;
    while (::read(tty, &c, 1) == 1 && c != '\n') line += c;
    if (terminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return std::make_unique<Password>(line);
}

// A wrong password shows as a CRC error, or as data no encoder wrote.
std::string Outcome(const FileHeader& h, RarStatus status) {
    const bool wrongPassword =
        h.IsEncrypted() && (status == RarStatus::BadDataCrc || status == RarStatus::BadData ||
                            status == RarStatus::Truncated);
    return std::string(StatusText(status)) + (wrongPassword ? " (wrong password?)" : "");
}

// The DOS time holds the date in its high 16 bits and the time in its low 16, in steps of two
// seconds. The extended field adds the odd second and the fraction: 14 s with extraSecond and
// hundredNs 5000000 becomes 15 s and 500000000 ns.
timespec EntryTime(const FileHeader& h) {
    timespec t{
        FromDosDateTime(static_cast<uint16_t>(h.dosTime >> 16), static_cast<uint16_t>(h.dosTime)),
        0};
    const ExtMtime ext = DecodeExtMtime(h.extTime);
    if (ext.present) {
        t.tv_sec += ext.extraSecond ? 1 : 0;
        t.tv_nsec = static_cast<long>(ext.hundredNs) * 100;
    }
    return t;
}

// Writes entries below an open directory descriptor. No state is carried here from one entry to
// the next, so the caller can go on after a failure.
class SfxRun {
  public:
    SfxRun(ArchiveReader& reader, bool overwrite) : reader_(reader), overwrite_(overwrite) {}

    // One entry below the current directory; false: it failed.
    bool Extract(const ArchiveItem& item, int rootFd) {
        const FileHeader& h = item.header;
        const bool unixEntry = h.hostOs == HostUnix;
        const std::vector<std::string> parts = SafeEntryComponents(item.name, unixEntry);
        // For messages only; the paths on disk are built from `parts`.
        const std::string shown = Printable(item.name);
        if (parts.empty()) {
            Say(shown + ": no name that may be created; skipped");
            return false;
        }
        if (h.IsDirectory()) {
            BeneathResult dir = OpenBeneath(rootFd, parts, BeneathKind::Directory, false);
            if (!dir.file.IsOpen()) {
                Say(shown + ": cannot create (" + std::strerror(dir.error) + ")");
                return false;
            }
            return true;
        }
        // Asked before anything is touched on disk, so an entry that cannot be unpacked creates no
        // folders and replaces no file.
        if (RarStatus status = reader_.CanExtract(item); status != RarStatus::Ok) {
            Say(shown + ": " + std::string(StatusText(status)));
            return false;
        }
        std::vector<std::string> dirs(parts.begin(), parts.end() - 1);
        // A duplicate, because `dir` closes its descriptor at the end of this call while the
        // caller needs rootFd for the entries that follow.
        HostFile dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
        if (!dirs.empty()) {
            BeneathResult made = OpenBeneath(rootFd, dirs, BeneathKind::Directory, false);
            if (!made.file.IsOpen()) {
                Say(shown + ": " +
                    (made.error == ELOOP ? "a link stands in its path; skipped"
                                         : std::string(std::strerror(made.error))));
                return false;
            }
            dir = std::move(made.file);
        }
        const std::string& name = parts.back();
        struct stat st;
        // Looks at the name itself, not at what a link points to, so a dangling link counts as
        // existing too.
        const bool exists = ::fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // A skipped file counts as success and leaves the exit code alone.
        if (exists && !overwrite_) {
            Say(shown + ": exists; skipped (-o+ overwrites)");
            return true;
        }
        // The type bits need the S_IFMT mask: a link is 0120000 and a regular file 0100000, so
        // they share a bit. The link's target is the entry's data, hence the sink in memory.
        if (unixEntry && (h.attr & S_IFMT) == S_IFLNK) {
            MemorySink target;
            const RarStatus status = reader_.Extract(item, target);
            const std::string text(target.bytes.begin(), target.bytes.end());
            // symlinkat stops at the first NUL, so a target containing one would not be the text
            // that was checked. The check takes `dirs` because a relative target is resolved from
            // the link's own folder.
            if (status != RarStatus::Ok || text.find('\0') != std::string::npos ||
                !LinkStaysInside(dirs, text)) {
                Say(shown + ": a link that leads out of the target folder; skipped");
                return false;
            }
            // symlinkat does not replace an existing name. A directory is not removed by this
            // unlink, so the link then fails and the entry counts as failed.
            if (exists)
                ::unlinkat(dir.Fd(), name.c_str(), 0);
            return ::symlinkat(text.c_str(), dir.Fd(), name.c_str()) == 0;
        }
        int error = 0;
        // `exists` can be true here only with -o+, as the other case has returned above.
        HostFile file = CreateFileBeneath(dir.Fd(), name, exists, error);
        if (!file.IsOpen()) {
            Say(shown + ": cannot create (" + std::strerror(error) + ")");
            return false;
        }
        HostFdSink sink(file.Fd());
        const RarStatus status = reader_.Extract(item, sink);
        if (status != RarStatus::Ok) {
            // Data reaches the file before its CRC can be judged, so a failed entry's partial
            // output is removed again.
            file.Close();
            ::unlinkat(dir.Fd(), name.c_str(), 0);
            Say(shown + ": " + Outcome(h, status));
            return false;
        }
        // Only the permission bits are taken: 0104755 gives 0755, without set-user-ID. For other
        // hosts attr holds DOS attributes, which are no mode.
        if (unixEntry)
            ::fchmod(file.Fd(), h.attr & 0777);
        // Set after the last write, which would otherwise move the modification time to now. The
        // access time is left as it is.
        const timespec times[2] = {{0, UTIME_OMIT}, EntryTime(h)};
        ::futimens(file.Fd(), times);
        Say("Extracting  " + shown + "  OK");
        return true;
    }

  private:
    ArchiveReader& reader_;
    bool overwrite_;
};

// Exit codes: 0 success or help, 2 no archive opened, 3 no password to be had or an entry failed,
// 5 current directory not opened, 7 unknown switch, 9 a volume of a set.
int SfxMain(int argc, char** argv) {
    bool list = false, test = false, overwrite = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-l" || a == "l") {
            list = true;
        } else if (a == "-t" || a == "t") {
            test = true;
        } else if (a == "-o+") {
            overwrite = true;
        } else {
            Say("Self-extracting RAR archive: no switches extracts into the current directory,");
            Say("-l lists, -t tests, -o+ overwrites existing files.");
            return a == "-h" || a == "-?" || a == "--help" ? 0 : 7;
        }
    }
    // argv[0] may be a bare name found through PATH; this link leads to the running program
    // itself.
    HostFileSource self(OpenHostRead("/proc/self/exe"));
    ArchiveReader reader(self);
    std::unique_ptr<Password> password;
    RarStatus status = reader.Open();
    // Opening can itself need the password; the reader is then opened a second time with it set.
    if (status == RarStatus::Encrypted) {
        password = AskPassword();
        if (!password)
            return 3;
        reader.SetPassword(password.get());
        status = reader.Open();
    }
    if (status != RarStatus::Ok) {
        Say("No archive is appended to this program (" + std::string(StatusText(status)) + ")");
        return 2;
    }
    const ArchiveInfo& info = reader.Info();
    if (info.main.flags & MainFlag::Volume) {
        Say("This is one volume of a set: extract it with RAR.EXE, which walks every volume");
        return 9;
    }
    const bool anyEncrypted =
        std::any_of(info.items.begin(), info.items.end(),
                    [](const ArchiveItem& i) { return i.header.IsEncrypted(); });
    // Comes before the second password question, so listing asks only if opening did. With both -l
    // and -t, listing wins.
    if (list) {
        std::vector<ListEntry> entries;
        for (const ArchiveItem& item : info.items)
            entries.push_back(MakeListEntry(item, ListStyle::Verbose));
        for (const std::string& line : FormatList(entries, ListStyle::Verbose))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    if (anyEncrypted && !password) {
        password = AskPassword();
        if (!password)
            return 3;
        reader.SetPassword(password.get());
    }
    int code = 0;
    if (test) {
        for (const ArchiveItem& item : info.items) {
            if (item.header.IsDirectory())
                continue;
            status = reader.Test(item);
            Say("Testing     " + Printable(item.name) + "  " +
                (status == RarStatus::Ok ? "OK" : Outcome(item.header, status)));
            if (status != RarStatus::Ok)
                code = 3;
        }
        return code;
    }
    // Every entry is resolved from this one descriptor.
    HostFile root(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.IsOpen()) {
        Say("Cannot open the current directory");
        return 5;
    }
    SfxRun run(reader, overwrite);
    for (const ArchiveItem& item : info.items) {
        if (!run.Extract(item, root.Fd()))
            code = 3;
    }
    // Open can succeed with damage recorded; the entries it did find have been tried by now, but
    // the run still ends with 3.
    if (info.damage != RarStatus::Ok) {
        Say("The archive is damaged: entries behind the damage are missing");
        code = 3;
    }
    Say(code == 0 ? "All OK" : "Done, with errors");
    return code;
}

}  // namespace
}  // namespace kx::rar

int main(int argc, char** argv) {
    return kx::rar::SfxMain(argc, argv);
}
