// RAR.EXE's command line as a plan: command word, switches (also from the variable RAR),
// archive, names, list files and the redirection a line may carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"

namespace kx::rar {

enum class RarCommand {
    Help,          // no command word: the usage text
    Add,           // a
    Update,        // u
    Freshen,       // f
    Move,          // m
    Extract,       // x: with paths
    ExtractFlat,   // e: without paths
    Delete,        // d
    Test,          // t
    Print,         // p: file contents to standard output
    List,          // l
    VerboseList,   // v
    Lock,          // k
    Comment,       // c
    FileComments,  // cf
    WriteComment,  // cw
    MakeSfx,       // s
    Repair,        // r: writes $RECOVER.RAR into the current directory
    Info,          // en: the archive's flags, entries, sizes, ratio and comment
};

struct RarSwitches {
    bool showComments = true;              // -c- clears it
    bool assumeYes = false;                // -y
    bool standardOutput = false;           // -std
    std::optional<bool> solid;             // -s, -s+, -s-
    int method = 3;                        // -m0..-m5
    uint32_t dictionaryKb = 4096;          // -md<size in KB>: 64, 128, ... 4096
    bool methodGiven = false;              // -m came with the line or the variable RAR
    bool dictionaryGiven = false;          // -md came with them
    bool recurse = false;                  // -r
    DosPath workDir;                       // -w<dir>; empty: beside the archive
    std::optional<bool> overwrite;         // -o+, -o-; unset: ask (or yes with -y)
    bool updateNewer = false;              // -u
    bool freshenOnly = false;              // -f
    bool excludePaths = false;             // -ep; -ep- clears it
    bool archiveTimeLatest = false;        // -tl
    bool keepArchiveTime = false;          // -tk
    bool askPassword = false;              // -p alone
    std::optional<std::string> password;   // -p<password>, CP437 as typed
    std::optional<uint64_t> volumeSizeKb;  // -v<size>
    bool volumeAuto = false;               // -va, -v
    bool volumePause = false;              // -vv
    bool sfx = false;                      // -sfx
    DosPath sfxModule;                     // -sfx<module>
};

struct Redirection {
    DosPath target;  // "NUL", a file, a device
    bool append = false;
};

struct RarPlan {
    RarCommand command = RarCommand::Help;
    RarSwitches switches;
    DosPath archive;                     // ".RAR" is added to a name without extension
    std::vector<DosPath> names;          // names and wildcards as given; none: every file
    std::vector<DosPath> listFiles;      // from @listfile words, read by the program
    DosPath destination;                 // x and e: a last name ending in '\' or a bare "D:"
    std::optional<DosPath> commentFile;  // c: the file after '='; "NUL" removes the comment
    DosPath outputFile;                  // cw: the file that receives the comment
    // A '>' or '>>' that reached the program inside its own command tail (started without
    // the command processor): the program carries it out itself.
    std::optional<Redirection> redirection;
    int exitCode = 0;   // 7 when the line cannot be carried out
    std::string error;  // why, in the program's words (UTF-8)
};

// Blanks separate words; double quotes keep blanks inside one word and are dropped.
std::vector<DosPath> SplitCommandWords(std::string_view tail);

// `tail`: the command tail exactly as received; `rarVariable`: the value of RAR, whose
// switches count first and are overridden by the line's own.
RarPlan ParseRarCommandLine(std::string_view tail, std::string_view rarVariable);

// A list file: one name a line, CR LF or LF, blanks around a name and empty lines ignored.
std::vector<DosPath> ParseListFile(std::string_view text);

// Commands that rewrite the archive in place (refused on a locked archive).
bool ChangesArchive(RarCommand command);

}  // namespace kx::rar
