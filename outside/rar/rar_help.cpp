// The texts of RAR.EXE's usage screen and the exit code of each failure.
#include "outside/rar/rar_exit.h"

namespace kx::rar {

// Turns the outcome of an archive operation into a process exit code and supplies the usage screen
// as a list of lines. The two functions share no data and do not call each other: one is a plain
// switch on the status, the other hands out a table built once. They are tied by content alone,
// because the table describes the exit codes in words, so a change to the mapping does not reach
// the text by itself. Statuses with the same outcome share one return, so a caller that needs the
// exact cause must look at the status before converting it.
int ExitCodeFor(RarStatus status) {
    switch (status) {
        case RarStatus::Ok:
            return RarExitOk;
        case RarStatus::NotArchive:
            return RarExitFatal;
        // A cut-off archive, bad headers and bad data all end with the same code. Encrypted joins
        // them because the usage text counts a wrong password as a CRC error.
        case RarStatus::Truncated:
        case RarStatus::BadHeaderCrc:
        case RarStatus::BadHeader:
        case RarStatus::BadDataCrc:
        case RarStatus::BadData:
        case RarStatus::Encrypted:
            return RarExitCrc;
        case RarStatus::OldEncryption:
        case RarStatus::Unsupported:
        case RarStatus::FileChanged:
            return RarExitWarning;
        // No other status gives this code, so a batch file can tell a refused change from a
        // damaged archive.
        case RarStatus::Locked:
            return RarExitLocked;
        case RarStatus::IoError:
            return RarExitWrite;
    }
    // The switch has no default label, which lets a compiler warn about a new status without a
    // case. A value that matches no case ends up here and counts as fatal, not as success.
    return RarExitFatal;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference but cannot change the lines. No string carries a line end; whoever prints them has to
// add it, and an empty string stands for a blank line.
const std::vector<std::string>& RarHelpText() {
    // A description too long for one row continues in an element of its own, indented by eleven
    // blanks to stay under the description column.
    static const std::vector<std::string> text = {
        "RAR.EXE - archiver for RAR archives",
        "",
        "Usage:  rar <command> [-<switch>...] <archive> [<files>...] [@<listfile>...] [<path>\\]",
        "",
        "<Commands>",
        "  a        Add files to archive",
        "  c        Add archive comment (=<file> reads it from a file, =NUL removes it)",
        "  cf       Add file comments (typed on the console)",
        "  cw       Write archive comment to file",
        "  d        Delete files from archive",
        "  e        Extract files to current directory",
        "  en       Show the archive's information: flags, entries, sizes, comment",
        "  f        Freshen files in archive",
        "  k        Lock archive",
        "  l        List contents of archive",
        "  m        Move files to archive",
        "  p        Print files to standard output",
        "  r        Repair archive (writes $RECOVER.RAR into the current directory)",
        "  s        Convert archive to self-extracting (NAME.EXE beside it)",
        "  t        Test archive files",
        "  u        Update files in archive",
        "  v        Verbosely list contents of archive",
        "  x        Extract files with full path",
        "",
        "<Switches>",
        "  --       Stop switches scanning",
        "  c-       Disable comments show",
        "  ep       Exclude paths from names (ep- keeps them)",
        "  f        Freshen files",
        "  m<0..5>  Compression level (0 stores, 5 packs smallest)",
        "  md<size> Dictionary size in KB: 64, 128, 256 ... 4096",
        "  o+ o-    Overwrite existing files without asking / never",
        "  p[pwd]   Set password (p alone asks for it)",
        "  r        Recurse subdirectories",
        "  s s+ s-  Create solid archive / not solid",
        "  sfx[mod] Create self-extracting archive (module of the program folder)",
        "  std      Standard output for programs: DOS names in lists, messages on",
        "           standard error",
        "  tk       Keep original archive time",
        "  tl       Set archive time to latest file",
        "  u        Update files",
        "  v<size>  Create volumes of <size> thousand bytes (va: the free space of",
        "           the disk; vv: pause before each next volume)",
        "  w<dir>   Work directory for the new archive",
        "  y        Assume Yes on all queries",
        "",
        "The variable RAR holds default switches; the command line overrides them.",
        "Files keep their real (long) names beside their DOS names; masks and list",
        "files match either form, and extraction writes the real names.",
        "",
        "<Exit codes>",
        "  0    Successful operation",
        "  1    Warning: some files were skipped",
        "  2    Fatal error: no archive, or it could not be made",
        "  3    CRC error: damaged data or headers, or a wrong password",
        "  4    Attempt to change a locked archive",
        "  5    Write error",
        "  6    File open error",
        "  7    Wrong command line",
        "  8    Not enough memory",
        "  9    Not supported: a coding, cipher or archive kind it cannot read",
        "  255  User break",
        "",
        "Questions are answered with a line on standard input: J (or Y) yes, N no,",
        "A yes to all. Comments typed for c and cf end with a line holding only \".\"",
        "or Ctrl-Z, or with the end of the input.",
    };
    return text;
}

}  // namespace kx::rar
