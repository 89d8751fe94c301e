// l and v: the listing in the columns the front end reads; en: what the archive is.
#include <algorithm>

#include "outside/rar/rar_list.h"
#include "outside/rar/rar_program.h"
#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

// Prints an archive's contents or its summary as UTF-8 lines through the console's DataLine. The
// listing walks a volume set in a loop: each pass opens one volume, a callback formats its entries
// and adds to running totals, and the totals follow once no next volume is given. The summary
// opens a single archive and counts from its parsed item list. Both leave when opening yields
// nothing, and both end with the damage report and the exit code kept in the shared run.
std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// Gives whole percents rounded down: 50 of 200 is 5000 / 200, so "25%".
std::string Percent(uint64_t part, uint64_t whole) {
    // An archive of empty files or directories alone has no unpacked bytes, so this keeps the
    // division below from dividing by zero.
    if (whole == 0)
        return "0%";
    // Large sizes are scaled first so that part * 100 cannot overflow.
    uint64_t percent = whole > UINT64_MAX / 100 || part > UINT64_MAX / 100
                           ? part / (whole / 100 + 1)
                           : part * 100 / whole;
    // Tiny files can pack to many times their size; 3000 of 100 bytes would be 3000% and is shown
    // as 999%, so the number never has more than three digits.
    return std::to_string(std::min<uint64_t>(percent, 999)) + "%";
}

}  // namespace

int RunList(RarRun& run) {
    const ListStyle style =
        run.plan.command == RarCommand::VerboseList ? ListStyle::Verbose : ListStyle::Brief;
    // Programs reading the list (-std) get the DOS names, people the real ones.
    const bool dosNames = run.plan.switches.standardOutput;
    bool started = false;
    // Called for each entry but acts once. The head waits for an opened archive because it needs
    // the ArchiveInfo for the comment, so an archive that fails to open before its first entry
    // prints no head.
    auto start = [&](const ArchiveInfo& info) {
        if (started)
            return;
        started = true;
        run.con.DataLine("");
        run.con.DataLine("Archive " + Utf8Of(run.plan.archive));
        ShowArchiveComment(run, info, true);
        for (const std::string& line : FormatListHead(style)) run.con.DataLine(line);
    };
    uint64_t count = 0, totalUnp = 0, totalPack = 0;
    DosPath volume = run.plan.archive;
    // Declared outside the loop because the last volume's info is still needed for the head and
    // the damage report after it.
    std::unique_ptr<OpenedArchive> archive;
    for (;;) {
        archive = OpenArchiveForReading(
            run, volume,
            [&](ArchiveReader& reader, const ArchiveItem& item, const DosPath& dosName) {
                start(reader.Info());
                // A file continued from the volume before is listed once, with its first part.
                if ((item.header.flags & FileFlag::SplitBefore) || !Selects(run, item, dosName))
                    return !BreakRequested();
                // Selected entries are formatted and printed as they are met; only the count and
                // the sums are kept, across all volumes.
                ListEntry e = MakeListEntry(item, style);
                if (dosNames) {
                    std::string dos = dosName;
                    // The brief style shows the last path component only: "DIR\SUB\A.TXT" becomes
                    // "A.TXT". The verbose style keeps the whole path.
                    if (style == ListStyle::Brief) {
                        std::size_t slash = dos.rfind('\\');
                        if (slash != std::string::npos)
                            dos.erase(0, slash + 1);
                    }
                    e.name = Printable(Cp437ToUtf8(dos, Cp437Mode::FileName));
                }
                for (const std::string& line : FormatListEntry(e, style)) run.con.DataLine(line);
                ++count;
                totalUnp += e.unpSize;
                totalPack += e.packSize;
                return !BreakRequested();
            });
        if (!archive)
            return run.exitCode;
        std::optional<DosPath> next = NextVolumeToWalk(run, volume, archive->Info());
        if (!next)
            break;
        volume = *next;
    }
    // If no entry was visited, the callback never printed the head; this call does. Otherwise it
    // returns at once.
    start(archive->Info());
    for (const std::string& line : FormatListTotals(count, totalUnp, totalPack, style))
        run.con.DataLine(line);
    ReportDamage(run, archive->Info());
    return run.exitCode;
}

int RunInfo(RarRun& run) {
    std::unique_ptr<OpenedArchive> archive = OpenArchiveForReading(run);
    if (!archive)
        return run.exitCode;
    const ArchiveInfo& info = archive->Info();
    uint64_t files = 0, dirs = 0, unpacked = 0, packed = 0, encrypted = 0, comments = 0;
    for (const ArchiveItem& item : info.items) {
        if (item.header.IsDirectory()) {
            ++dirs;
        } else {
            ++files;
        }
        // Directories add their sizes here as well, although they are counted apart from files.
        unpacked += item.header.unpSize;
        packed += item.header.packSize;
        encrypted += item.header.IsEncrypted() ? 1 : 0;
        comments += item.comment.empty() ? 0 : 1;
    }
    std::vector<std::string> flags;
    const uint16_t f = info.main.flags;
    if (f & MainFlag::Lock)
        flags.push_back("locked");
    if (f & MainFlag::Solid)
        flags.push_back("solid");
    if (f & MainFlag::Volume)
        flags.push_back("volume");
    if (f & MainFlag::Recovery)
        flags.push_back("recovery record");
    // An offset above zero means that other bytes stand before the archive's marker; their number
    // is the offset itself.
    if (info.markerOffset > 0)
        flags.push_back("self-extracting (" + std::to_string(info.markerOffset) +
                        " bytes before it)");
    std::string flagText;
    // The separator is left out before the first name, so "locked" and "solid" join to "locked,
    // solid".
    for (const std::string& name : flags) flagText += (flagText.empty() ? "" : ", ") + name;
    RarConsole& con = run.con;
    con.DataLine("Archive       " + Utf8Of(run.plan.archive));
    con.DataLine("Flags         " + (flagText.empty() ? std::string("none") : flagText));
    con.DataLine("Entries       " + std::to_string(files) + " files, " + std::to_string(dirs) +
                 " directories" +
                 (encrypted ? ", " + std::to_string(encrypted) + " encrypted" : std::string()));
    con.DataLine("Unpacked      " + std::to_string(unpacked) + " bytes");
    con.DataLine("Packed        " + std::to_string(packed) + " bytes");
    con.DataLine("Ratio         " + Percent(packed, unpacked));
    con.DataLine("Comment       " + std::string(info.comment.empty() ? "no" : "yes") +
                 (comments ? ", " + std::to_string(comments) + " file comments" : std::string()));
    con.DataLine("End block     " + std::string(info.hasEnd ? "yes" : "no"));
    ShowArchiveComment(run, info, true);
    ReportDamage(run, info);
    return run.exitCode;
}

}  // namespace kx::rar
