// Turning RAR.EXE's command tail into a plan: words, switches, names and redirection.
#include "outside/rar/rar_cli.h"

#include <algorithm>

#include "outside/rar/rar_exit.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Builds a RarPlan from a command tail without touching any file. ParseRarCommandLine first
// applies the switches of the variable, then has TakeRedirection cut '>' targets out of the tail
// and SplitCommandWords break up the rest; each word goes to ApplySwitch, to LookUpCommand or onto
// the operand list. Operands are sorted into archive, comment file, list files, destination and
// names only once the command is known. Errors travel inside the plan as an exit code and a
// message, through Refuse. ParseListFile and ChangesArchive stand apart and keep no state.
struct CommandWord {
    std::string_view word;
    RarCommand command;
};

// The words are in upper case because LookUpCommand upper-cases what was typed before comparing.
// The match is on the whole word, so the order of the rows does not matter.
constexpr CommandWord CommandWords[] = {
    {"A", RarCommand::Add},     {"U", RarCommand::Update},        {"F", RarCommand::Freshen},
    {"M", RarCommand::Move},    {"X", RarCommand::Extract},       {"E", RarCommand::ExtractFlat},
    {"D", RarCommand::Delete},  {"T", RarCommand::Test},          {"P", RarCommand::Print},
    {"L", RarCommand::List},    {"V", RarCommand::VerboseList},   {"K", RarCommand::Lock},
    {"C", RarCommand::Comment}, {"CF", RarCommand::FileComments}, {"CW", RarCommand::WriteComment},
    {"S", RarCommand::MakeSfx}, {"R", RarCommand::Repair},        {"EN", RarCommand::Info},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// An empty string is refused as well, so "-vk", which has nothing left once its K is cut, is no
// valid size.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Applies one switch (the word without its '-'); false for an unknown one.
bool ApplySwitch(std::string_view original, RarSwitches& s) {
    // Comparisons use the upper-cased copy; values such as paths are cut from `original`, which
    // keeps the case as typed. The word must not be empty, since u[0] is read below; IsSwitch
    // guarantees that for both callers. A word that is refused leaves `s` as it was.
    const std::string upper = UpperCaseGerman(original);
    const std::string_view u = upper;
    if (u == "C-") {
        s.showComments = false;
    } else if (u == "Y") {
        s.assumeYes = true;
    } else if (u == "STD") {
        // Longer words have to be tested before the one-letter prefixes W, P and V further down,
        // which accept whatever follows them.
        s.standardOutput = true;
    } else if (u.substr(0, 3) == "SFX") {
        s.sfx = true;
        s.sfxModule = DosPath(original.substr(3));
    } else if (u == "S" || u == "S+" || u == "S-") {
        // "-s-" stores false, which differs from leaving the value unset: when it is unset, an
        // update keeps the solid flag of the old archive.
        s.solid = u != "S-";
    } else if (u.size() == 2 && u[0] == 'M' && u[1] >= '0' && u[1] <= '5') {
        s.method = u[1] - '0';
        s.methodGiven = true;
    } else if (u.size() > 2 && u.substr(0, 2) == "MD") {
        // The window in KB: a power of two from 64 to 4096.
        std::string_view digits = u.substr(2);
        // Checking length and digits first keeps std::stoul from throwing: at least one digit is
        // present here and four cannot overflow.
        if (digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        unsigned kb = static_cast<unsigned>(std::stoul(std::string(digits)));
        // A power of two shares no bit with its predecessor: 1024 & 1023 is 0, while 1000 & 999 is
        // 992 and is refused.
        if (kb < 64 || kb > 4096 || (kb & (kb - 1)) != 0)
            return false;
        s.dictionaryKb = kb;
        s.dictionaryGiven = true;
    } else if (u == "R") {
        s.recurse = true;
    } else if (u[0] == 'W') {
        s.workDir = DosPath(original.substr(1));
    } else if (u == "O+" || u == "O-") {
        s.overwrite = u == "O+";
    } else if (u == "U") {
        s.updateNewer = true;
    } else if (u == "F") {
        s.freshenOnly = true;
    } else if (u == "EP" || u == "EP-") {
        s.excludePaths = u == "EP";
    } else if (u == "TL") {
        s.archiveTimeLatest = true;
    } else if (u == "TK") {
        s.keepArchiveTime = true;
    } else if (u[0] == 'P') {
        // The password keeps its case; an empty one means: ask.
        s.askPassword = u.size() == 1;
        // Both branches overwrite what an earlier switch left. With "-pabc" in the variable and a
        // bare "-p" on the line, the stored password goes and the user is asked; in the reverse
        // order askPassword is false again.
        if (u.size() > 1) {
            s.password = std::string(original.substr(1));
        } else {
            s.password.reset();
        }
    } else if (u == "V" || u == "VA") {
        s.volumeAuto = true;
    } else if (u == "VV") {
        s.volumePause = true;
    } else if (u[0] == 'V') {
        // "-v1457" and "-v1457k" both give 1457. Twelve digits at most keep the number below
        // 10^12, so that multiplying it by 1000 for the volume limit still fits 64 bits.
        std::string_view size = u.substr(1);
        if (!size.empty() && size.back() == 'K')
            size.remove_suffix(1);
        if (!AllDigits(size) || size.size() > 12)
            return false;
        s.volumeSizeKb = std::stoull(std::string(size));
    } else {
        return false;
    }
    return true;
}

// A lone "-" is an ordinary word, which also means that a switch has at least one character after
// its dash.
bool IsSwitch(std::string_view word) {
    return word.size() > 1 && word[0] == '-';
}

// "NAME" -> "NAME.RAR"; a name with an extension, or a directory or drive, stays.
DosPath WithDefaultExtension(const DosPath& name) {
    // Only the part after the last '\' or ':' counts: "C:\A.B\NAME" becomes "C:\A.B\NAME.RAR"
    // although its directory has a dot. "NAME." has a dot of its own and stays.
    std::size_t base = name.find_last_of("\\:");
    std::string_view last = std::string_view(name).substr(base == std::string::npos ? 0 : base + 1);
    if (last.empty() || last.find('.') != std::string_view::npos)
        return name;
    return name + ".RAR";
}

// Decided by spelling alone, "OUT\" or "D:"; the disk is not asked, so a plain "OUT" counts as a
// name.
bool IsDestination(const DosPath& word) {
    return !word.empty() && (word.back() == '\\' || (word.size() == 2 && word[1] == ':'));
}

// Help comes back for an unknown word too, so callers must look at `known`. No row of the table
// gives Help.
RarCommand LookUpCommand(std::string_view word, bool& known) {
    const std::string upper = UpperCaseGerman(word);
    for (const CommandWord& c : CommandWords) {
        if (c.word == upper) {
            known = true;
            return c.command;
        }
    }
    known = false;
    return RarCommand::Help;
}

bool NeedsArchive(RarCommand c) {
    return c != RarCommand::Help;
}

// Takes the plan by value and hands it back with the switches and redirection found so far, so the
// caller can still honour them when it reports the error.
RarPlan Refuse(RarPlan plan, std::string message) {
    plan.exitCode = RarExitUserError;
    plan.error = std::move(message);
    return plan;
}

// Cuts redirections out of the tail: "!>NUL" gives the word "!" and > NUL.
std::string_view TakeRedirection(std::string_view tail, std::string& rest,
                                 std::optional<Redirection>& redirection) {
    // `rest` is the caller's buffer and the returned view points into it, so it has to stay alive
    // and unchanged while the view is used. Quotes are copied along because SplitCommandWords
    // still needs them.
    rest.clear();
    bool quoted = false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c == '"')
            quoted = !quoted;
        if (c != '>' || quoted) {
            rest.push_back(c);
            continue;
        }
        Redirection r;
        if (i + 1 < tail.size() && tail[i + 1] == '>') {
            r.append = true;
            ++i;
        }
        std::size_t start = i + 1;
        while (start < tail.size() && IsBlank(tail[start])) ++start;
        std::size_t end = start;
        while (end < tail.size() && !IsBlank(tail[end]) && tail[end] != '>') ++end;
        // The target ends at a blank or at the next '>', and may be empty; the parser refuses
        // that. With several redirections the last one wins: "L A>X>Y" leaves "Y".
        r.target = DosPath(tail.substr(start, end - start));
        redirection = r;
        rest.push_back(' ');
        // The loop's own increment then lands on `end`, so a '>' directly after the target is seen
        // as a new redirection.
        i = end - 1;
    }
    return rest;
}

}  // namespace

std::vector<DosPath> SplitCommandWords(std::string_view tail) {
    std::vector<DosPath> words;
    DosPath word;
    bool inWord = false;
    bool quoted = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word even when nothing follows, so "" yields an empty word, and a"b
            // c"d yields the single word ab cd.
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c != '\r' && c != '\n') {
            word.push_back(c);
            inWord = true;
        }
    }
    // The last word has no blank after it to end it; an unclosed quote also ends here.
    if (inWord)
        words.push_back(word);
    return words;
}

RarPlan ParseRarCommandLine(std::string_view tail, std::string_view rarVariable) {
    RarPlan plan;
    // The variable goes first because later switches overwrite earlier ones, which lets the line
    // have the last say.
    for (const DosPath& word : SplitCommandWords(rarVariable)) {
        // Words of the variable that are no switches (or unknown ones) are not ours to judge.
        if (IsSwitch(word))
            ApplySwitch(std::string_view(word).substr(1), plan.switches);
    }
    std::string rest;
    std::vector<DosPath> words = SplitCommandWords(TakeRedirection(tail, rest, plan.redirection));
    if (plan.redirection && plan.redirection->target.empty()) {
        return Refuse(plan, "Missing name after '>'");
    }
    bool switchesEnded = false;
    bool haveCommand = false;
    std::vector<DosPath> operands;
    for (const DosPath& word : words) {
        // "--" ends switches only: a later "-X" is a name, but "@LIST" is still read as a list
        // file.
        if (!switchesEnded && word == "--") {
            switchesEnded = true;
        } else if (!switchesEnded && IsSwitch(word)) {
            if (!ApplySwitch(std::string_view(word).substr(1), plan.switches)) {
                // -hp<password> (encrypted headers, which we only read, with -p) carries a
                // password: it is not shown back.
                const bool password = UpperCaseGerman(word.substr(1, 2)) == "HP";
                return Refuse(plan, "Unknown switch " + (password ? word.substr(0, 3) : word));
            }
        } else if (!haveCommand) {
            bool known = false;
            plan.command = LookUpCommand(word, known);
            if (!known)
                return Refuse(plan, "Unknown command " + word);
            haveCommand = true;
        } else {
            operands.push_back(word);
        }
    }
    // No command word leaves the default Help with exit code 0, and whatever switches were given.
    if (!haveCommand)
        return plan;
    if (operands.empty() && NeedsArchive(plan.command)) {
        return Refuse(plan, "Archive name missing");
    }
    // front() needs an operand: the command is not Help here, so an empty list was refused above.
    plan.archive = WithDefaultExtension(operands.front());
    // The tests run in order of precedence. "X A *.TXT OUT\" makes "OUT\" the destination, while
    // the same word after the command A is a name. A lone "=" or "@" is a name as well.
    for (std::size_t i = 1; i < operands.size(); ++i) {
        const DosPath& op = operands[i];
        const bool last = i + 1 == operands.size();
        if (plan.command == RarCommand::Comment && op.size() > 1 && op[0] == '=') {
            plan.commentFile = op.substr(1);
        } else if (plan.command == RarCommand::WriteComment && plan.outputFile.empty()) {
            plan.outputFile = op;
        } else if (op.size() > 1 && op[0] == '@') {
            plan.listFiles.push_back(op.substr(1));
        } else if (last && IsDestination(op) &&
                   (plan.command == RarCommand::Extract ||
                    plan.command == RarCommand::ExtractFlat)) {
            plan.destination = op;
        } else {
            plan.names.push_back(op);
        }
    }
    if (plan.command == RarCommand::WriteComment && plan.outputFile.empty()) {
        return Refuse(plan, "Name of the comment file missing");
    }
    return plan;
}

std::vector<DosPath> ParseListFile(std::string_view text) {
    std::vector<DosPath> names;
    std::size_t start = 0;
    // `<=` lets empty text through once; find and substr accept a start equal to the size. After
    // the last line `start` is size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Besides CR and blanks this drops the Ctrl-Z that DOS editors put at the end of a text.
        // Blanks inside a name stay, and quotes have no meaning here.
        while (!line.empty() &&
               (IsBlank(line.back()) || line.back() == '\r' || line.back() == '\x1A')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        if (!line.empty())
            names.emplace_back(line);
        start = end + 1;
    }
    return names;
}

// A command added to the enum counts as not changing the archive until it is listed here.
bool ChangesArchive(RarCommand command) {
    switch (command) {
        case RarCommand::Add:
        case RarCommand::Update:
        case RarCommand::Freshen:
        case RarCommand::Move:
        case RarCommand::Delete:
        case RarCommand::Lock:
        case RarCommand::Comment:
        case RarCommand::FileComments:
            return true;
        default:
            return false;
    }
}

}  // namespace kx::rar
