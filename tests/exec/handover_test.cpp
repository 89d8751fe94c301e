// The hand-over to our own programs: its encoding, the receiving side, the program marker.
#include "platform/exec/handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/exec/exec_fixture.h"

namespace kx {
namespace {

// The encoded text may hold no zero byte, since that would end a C string early. The percent sign
// introduces an escape and so must be escaped itself, as %25.
TEST(HandOver, EveryByteSurvivesTheEncoding) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string encoded = EncodeHandOverBytes(all);
    EXPECT_EQ(encoded.find('\0'), std::string::npos);
    EXPECT_EQ(DecodeHandOverBytes(encoded), all);
    EXPECT_EQ(EncodeHandOverBytes(" a -pGeheim%"), " a -pGeheim%25");
    // An escape needs two hex digits: these have none, only one, or characters that are not hex.
    // Decoding then gives no value at all rather than a partial text.
    for (const char* bad : {"%", "%4", "%G0", "a%zz"}) {
        EXPECT_EQ(DecodeHandOverBytes(bad), std::nullopt) << bad;
    }
}

TEST(HandOver, EnvironmentKeepsSizeAndEntries) {
    EnvironmentBlock block(128);
    block.Set("TMPARC", "C:\\TMP");
    block.Set("RAR", "-m5 \x84");
    auto back = DecodeHandOverEnvironment(EncodeHandOverEnvironment(block));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Size(), 128u);
    EXPECT_EQ(back->Bytes(), block.Bytes());
    // In turn: no colon, no size, size zero, a size that is not a number, eight bytes for a block
    // of four, and a size that is too large.
    for (const char* bad : {"", ":", "0:", "x:A=1", "4:ABCDEFGH", "99999:"}) {
        EXPECT_EQ(DecodeHandOverEnvironment(bad), std::nullopt) << bad;
    }
}

TEST(HandOver, RawStandardOutputOnlyWhenHandedOverAndNotOnATerminal) {
    std::map<std::string, std::string> vars{{"KX_DOS_TAIL", " l X.RAR"}};
    // The lookup replaces getenv and captures vars by reference, so clearing the map changes what
    // later calls see without touching the real environment.
    auto get = [&](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
    DosHandOver h = ReadDosHandOver(get, false);
    EXPECT_EQ(h.commandTail, " l X.RAR");
    EXPECT_FALSE(h.environment);
    // Raw output needs both conditions: a tail was handed over and the second argument, the
    // terminal flag, is false. Each of the next two checks takes one of them away.
    EXPECT_TRUE(h.rawStdio);
    EXPECT_FALSE(ReadDosHandOver(get, true).rawStdio);
    vars.clear();
    EXPECT_FALSE(ReadDosHandOver(get, false).rawStdio);
    EXPECT_FALSE(ReadDosHandOver(get, false).commandTail);
}

TEST(HandOver, TheFileIsTakenOnceAndClosed) {
    EnvironmentBlock block = EnvironmentBlock::FromEntries({{"RAR", "-pBlock"}}, 64);
    // The line feed, percent sign and carriage return would damage the tail if it were stored
    // without encoding.
    const std::string tail = " a -pGeheim\n X.RAR %\r";
    int fd = MakeHandOverFile(EncodeHandOverFile(tail, block));
    // Descriptors 0 to 2 are the standard streams, which redirection for a child would replace.
    ASSERT_GT(fd, 2);
    // Sealed: a holder of the descriptor cannot change what the child will read.
    EXPECT_EQ(::write(fd, "x", 1), -1);
    ::setenv(HandOverFileVariable, std::to_string(fd).c_str(), 1);
    DosHandOver h = ReadDosHandOver();
    EXPECT_EQ(h.commandTail, tail);
    ASSERT_TRUE(h.environment);
    EXPECT_EQ(h.environment->Bytes(), block.Bytes());
    // F_GETFD fails on a closed descriptor, so -1 proves that the reader closed it. The variable
    // is removed as well, so the second read finds nothing.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the hand-over file stays open";
    EXPECT_EQ(std::getenv(HandOverFileVariable), nullptr);
    EXPECT_FALSE(ReadDosHandOver().commandTail);
}

TEST(HandOver, ANumberThatNamesNoHandOverFileIsLeftAlone) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipeFds[1], "x\n1:\n", 5), 5);
    // A live pipe, standard input, text that is no number, and a number too large for an int. A
    // stale or foreign value must not cost the process a descriptor it uses for something else.
    for (std::string number : {std::to_string(pipeFds[0]), std::string("0"), std::string("x7"),
                               std::string("99999999999")}) {
        ::setenv(HandOverFileVariable, number.c_str(), 1);
        DosHandOver h = ReadDosHandOver();
        EXPECT_FALSE(h.commandTail) << number;
        EXPECT_FALSE(h.environment) << number;
    }
    char byte = 0;
    // The first byte is still waiting, so the rejected descriptor was neither consumed nor closed.
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), 1) << "the pipe was read or closed";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(HandOver, OnlyOurProgramsCarryTheMarker) {
    test::ScratchDir dir;
    // The marker's words in a plain text file are not enough to pass for one of our programs.
    test::WriteFile(dir / "text", "KOLLIX DOS PROGRAM .kollix_dos");
    EXPECT_TRUE(IsOwnProgram(test::ProbeHostPath()));
    EXPECT_FALSE(IsOwnProgram("/bin/sh"));
    EXPECT_FALSE(IsOwnProgram(dir / "text"));
    EXPECT_FALSE(IsOwnProgram(dir / "missing"));
}

}  // namespace
}  // namespace kx
