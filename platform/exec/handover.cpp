// The hand-over variables, their encoding, the receiving side and the own-program marker.
#include "platform/exec/handover.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exec/owned_fd.h"

namespace kx {
namespace {

// Linking the receiving side into a program marks its executable as one of ours.
[[gnu::used, gnu::section(".kollix_dos")]] const char OwnProgramMark[] = "KOLLIX DOS PROGRAM";
// Must equal the section name in the attribute above; IsOwnProgram searches executables for it.
constexpr const char* OwnProgramSection = ".kollix_dos";

// Gives 0 to 15 for a hex digit of either case and -1 for anything else.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A short read counts as failure, so a true result means the whole buffer is filled. The
// descriptor's own file position is neither used nor moved.
bool ReadAt(int fd, void* buffer, std::size_t count, uint64_t offset) {
    ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    return n == static_cast<ssize_t>(count);
}

// A hand-over file can no longer change once made: nobody holding it can alter the tail the
// child reads, and only a file made that way counts as one.
constexpr int HandOverSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// A tail of any length is allowed, a block is at most 32 KB (three bytes a byte encoded).
constexpr off_t HandOverFileLimit = 16 << 20;

// The text of the hand-over file behind a descriptor number, which is closed; nothing when
// the number names no hand-over file (then the descriptor is left alone).
std::optional<std::string> TakeHandOverFile(const char* number) {
    // The whole text must be one number within int range. errno is cleared first because strtol
    // reports overflow only through it, and an empty text shows as end == number.
    char* end = nullptr;
    errno = 0;
    long fd = std::strtol(number, &end, 10);
    if (errno != 0 || end == number || *end != '\0' || fd < 0 || fd > INT_MAX)
        return std::nullopt;
    // Fails on descriptors that do not support seals, such as pipes and terminals. All four seals
    // must be present, as MakeHandOverFile sets them.
    int seals = ::fcntl(static_cast<int>(fd), F_GET_SEALS);
    if (seals < 0 || (seals & HandOverSeals) != HandOverSeals)
        return std::nullopt;
    // Ownership starts here, after the seal check: every return below closes the descriptor, every
    // return above leaves it open.
    OwnedFd file(static_cast<int>(fd));
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || st.st_size > HandOverFileLimit)
        return std::nullopt;
    // The seals fix the size, so it cannot change between fstat and the read. Reading at offset 0
    // matters because the inherited descriptor shares its position with the writer, which left it
    // at the end.
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (!text.empty() && !ReadAt(file.get(), text.data(), text.size(), 0))
        return std::nullopt;
    return text;
}

}  // namespace

// A line feed becomes "%0A" and byte 82h "%82", so the result never contains a line break.
// EncodeHandOverFile relies on that to separate its two lines.
std::string EncodeHandOverBytes(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that bytes from 80h up give a table index of 8 to 15 for the high digit
        // instead of a negative one.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Reverses EncodeHandOverBytes: "a%25b" gives "a%b". Characters other than '%' are taken as they
// are, even those the encoder would have escaped.
std::optional<std::string> DecodeHandOverBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': "%41" passes, "%4" does not.
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = HexValue(text[i + 1]);
        int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
    }
    return out;
}

// Only the used part is written, and the size in front lets the receiver restore the free space. A
// 256-byte block holding just A=1 gives "256:A=1%00%00". The empty record gives "0:", which the
// decoder turns into no environment.
std::string EncodeHandOverEnvironment(const EnvironmentBlock& block) {
    const auto& bytes = block.Bytes();
    std::size_t used = std::min(block.EndOffset() + 1, bytes.size());
    std::string raw(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    return std::to_string(block.Size()) + ":" + EncodeHandOverBytes(raw);
}

std::optional<EnvironmentBlock> DecodeHandOverEnvironment(std::string_view text) {
    // One to five digits may stand before the colon, which also keeps the sum below from
    // overflowing.
    std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 5)
        return std::nullopt;
    std::size_t size = 0;
    for (char c : text.substr(0, colon)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    // A DOS environment block is at most 32 KB.
    if (size == 0 || size > 32768)
        return std::nullopt;
    auto bytes = DecodeHandOverBytes(text.substr(colon + 1));
    // Fewer bytes than the size are normal, since FromBytes pads with zeros; more are refused
    // rather than cut.
    if (!bytes || bytes->size() > size)
        return std::nullopt;
    return EnvironmentBlock::FromBytes(*bytes, size);
}

bool IsHandOverVariable(std::string_view name) {
    return name == HandOverFileVariable || name == HandOverTailVariable ||
           name == HandOverEnvVariable;
}

std::string EncodeHandOverFile(std::string_view tail, const EnvironmentBlock& block) {
    return EncodeHandOverBytes(tail) + "\n" + EncodeHandOverEnvironment(block) + "\n";
}

int MakeHandOverFile(std::string_view text) {
    // Without MFD_ALLOW_SEALING the later F_ADD_SEALS call would be refused.
    int made = ::memfd_create("kx-handover", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made < 0)
        return -1;
    // Above the standard handles, which the child overwrites with its own.
    int fd = made > 2 ? made : ::fcntl(made, F_DUPFD_CLOEXEC, 3);
    if (fd != made)
        ::close(made);
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    // A write may take only part of the text, so it goes on from where the last one ended.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    // Sealed only after the last write, because F_SEAL_WRITE forbids further ones.
    if (::fcntl(fd, F_ADD_SEALS, HandOverSeals) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

DosHandOver ReadDosHandOver() {
    std::optional<std::string> file;
    // The number is used before unsetenv, since getenv points into the environment. The variable
    // is removed even when it named no hand-over file.
    if (const char* number = std::getenv(HandOverFileVariable)) {
        file = TakeHandOverFile(number);
        ::unsetenv(HandOverFileVariable);
    }
    return ReadDosHandOver([](const char* name) { return std::getenv(name); },
                           ::isatty(STDOUT_FILENO) == 1, file);
}

// A file takes precedence: when there is one, the two direct variables are not looked at, even if
// its text does not decode. Tail and block are decoded separately, so one can be present without
// the other.
DosHandOver ReadDosHandOver(const std::function<const char*(const char*)>& getEnv,
                            bool stdoutIsTerminal, const std::optional<std::string>& file) {
    DosHandOver h;
    if (file) {
        std::string_view text = *file;
        std::size_t line = text.find('\n');
        if (line != std::string_view::npos) {
            h.commandTail = DecodeHandOverBytes(text.substr(0, line));
            std::string_view block = text.substr(line + 1);
            // The closing line feed is not part of the encoding; the decoder would otherwise take
            // it as one more byte of the block.
            if (!block.empty() && block.back() == '\n')
                block.remove_suffix(1);
            h.environment = DecodeHandOverEnvironment(block);
        }
    } else {
        if (const char* tail = getEnv(HandOverTailVariable))
            h.commandTail = DecodeHandOverBytes(tail);
        if (const char* env = getEnv(HandOverEnvVariable))
            h.environment = DecodeHandOverEnvironment(env);
    }
    h.rawStdio = (h.commandTail || h.environment) && !stdoutIsTerminal;
    return h;
}

// Reads the ELF header, the section table and the section names, then looks for the marker's name.
// A file that cannot be opened, is not 64-bit ELF or has no usable section table counts as a host
// program.
bool IsOwnProgram(const HostPath& file) {
    (void)OwnProgramMark;
    OwnedFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    Elf64_Ehdr header;
    if (!ReadAt(fd.get(), &header, sizeof header, 0))
        return false;
    // These checks come before any use of the counts: the name section's index must lie inside the
    // table, and 4096 sections bound the allocation.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum || header.e_shnum > 4096) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd.get(), sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
        return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > (1u << 20))
        return false;
    // The extra zero byte ends the last name even if the file does not, so strcmp stays inside the
    // table.
    std::vector<char> table(names.sh_size + 1, '\0');
    if (!ReadAt(fd.get(), table.data(), names.sh_size, names.sh_offset))
        return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name < names.sh_size && std::strcmp(&table[s.sh_name], OwnProgramSection) == 0)
            return true;
    }
    return false;
}

}  // namespace kx
