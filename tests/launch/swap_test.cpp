// Swapping around a child: the swap file's name and place, the media, the image with its block
// records, the statuses, and a child that leaves memory taken where the image must go back.
#include "launch/swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "tests/launch/launch_fixture.h"

namespace kx {
namespace {

// Runs the swap path with a probe child on a test machine and compares what is seen before, during
// and after the run. RunProgram drives most cases from end to end; PrepareSwap, SwapAndExec and
// ReleaseMedium are called directly where a test must step in between the stages. The hook
// ChildLeftInMemory is the window in the middle: there the image still lies on its medium and has
// not been put back. Tests that boot the machine again call SwapDir after that. Results are judged
// by LaunchError, the probe's report, and the files, handles and memory blocks that remain.
constexpr uint16_t Psp = ProgramSegment;
// The program's block after the launcher gave the free heap back: the 128 KB image and an
// empty heap; all but the resident part go onto the medium.
constexpr uint32_t MainParagraphs = 131072 / 16 - ResidentParagraphs;

// The rightmost letter that is not yet Z goes up by one, and letters that reached Z stay there
// instead of starting again at A. Nine letters with 25 steps each give 226 names; after the last
// one the result is an empty string.
TEST(SwapNames, SequenceBelowDos3) {
    const std::pair<const char*, const char*> steps[] = {
        {"$$AAAAAA.AAA", "$$AAAAAA.AAB"},
        {"$$AAAAAA.AAY", "$$AAAAAA.AAZ"},
        {"$$AAAAAA.AAZ", "$$AAAAAA.ABZ"},
        {"$$AAAAAA.AYZ", "$$AAAAAA.AZZ"},
        {"$$AAAAAA.AZZ", "$$AAAAAA.BZZ"},
        {"$$AAAAAA.ZZZ", "$$AAAAAB.ZZZ"},
        {"$$AAAAAB.ZZZ", "$$AAAAAC.ZZZ"},
        {"$$AAAAAZ.ZZZ", "$$AAAABZ.ZZZ"},
        {"$$ZZZZZZ.ZZZ", ""},
    };
    for (const auto& [from, to] : steps) EXPECT_EQ(NextSwapFileName(from), to) << from;
}

// A record fills exactly one paragraph: five 16-bit words with the low byte first, so 0x1234
// becomes 34 12, then six spare bytes that must survive the round trip. Paragraphs is one more
// than Size because the block's own header travels along.
TEST(SwapImage, BlockRecordLayout) {
    BlockRecord r{0x1234, 0x0300, 0, 0x0301, 2, {1, 2, 3, 4, 5, 6}};
    const std::array<uint8_t, 16> bytes = {0x34, 0x12, 0x00, 0x03, 0x00, 0x00, 0x01, 0x03,
                                           0x02, 0x00, 1,    2,    3,    4,    5,    6};
    EXPECT_EQ(r.Encode(), bytes);
    BlockRecord back = BlockRecord::Decode(bytes);
    EXPECT_EQ(back.Segment, 0x1234);
    EXPECT_EQ(back.Size, 0x0300);
    EXPECT_EQ(back.Paragraphs, 0x0301);
    EXPECT_EQ(back.Following, 2);
    EXPECT_EQ(back.Unused, r.Unused);
}

// Sizes are in paragraphs, so 2048 is 32 KB. A rest below 256 paragraphs joins the last full
// piece: 2303 = 2048 + 255 stays whole, while 2304 splits into 2048 and 256. The last case also
// fixes the resident part: 3 * 2048 + 1960 = 8104, which is 8192 - 88.
TEST(SwapImage, FilePiecesOf32KbWithOneLongerRest) {
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {
        {0, {}},
        {1, {1}},
        {2048, {2048}},
        {2303, {2303}},
        {2304, {2048, 256}},
        {4351, {2048, 2303}},
        {4352, {2048, 2048, 256}},
        {MainParagraphs, {2048, 2048, 2048, 1960}},
    };
    for (const auto& [paragraphs, pieces] : cases)
        EXPECT_EQ(SwapFilePieces(paragraphs), pieces) << paragraphs;
}

class SwapTest : public test::LaunchFixture {
  protected:
    ConventionalMemory& Mem() { return pc->Memory(); }
    // Returns the host path, while TMP gets the DOS name of the same directory. It can be called
    // repeatedly, because create_directories accepts a directory that already exists.
    std::string SwapDir() {
        std::filesystem::create_directories(std::string(dir.path()) + "/c/TMP");
        SetEnv("TMP", "C:\\TMP");
        return std::string(dir.path()) + "/c/TMP";
    }
    // Sorted, because a directory iterator gives its entries in no fixed order and the tests
    // compare whole lists.
    std::vector<std::string> FilesIn(const std::string& host) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(host))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The term i * 7 alone repeats every 256 bytes, so data moved by a multiple of 512 bytes would
    // go unnoticed. Adding i >> 9 raises the value by one for each 512 bytes: after a shift of 32
    // KB the bytes differ by 64. The seed keeps two blocks apart.
    static void Pattern(std::span<uint8_t> bytes, uint8_t seed) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    }
};

TEST_F(SwapTest, SwapFileIsHiddenAndPreallocatedWhileTheChildRunsAndGoneAfterwards) {
    std::string tmp = SwapDir();
    // The probe lists the directory while it runs, so the swap file is observed at the time it is
    // in use.
    RunProgram(*ctx, Probe() + " DIR=C:\\TMP\\*.*", true, 516);
    ASSERT_EQ(ctx->LaunchError, 0) << Report();
    EXPECT_EQ(ctx->LastSwapMedium, MediumFile);
    // Hidden (2) beside the archive bit (20h), named by DOS, the whole image long.
    std::smatch m;
    // The match object points into the searched string, so the report is kept in a variable for as
    // long as m is read. The expected 34 is decimal, 32 + 2.
    std::string report = Report();
    ASSERT_TRUE(std::regex_search(report, m, std::regex("DIR:([0-9A-F]{8}) 34 (\\d+)\n")))
        << report;
    // 8104 paragraphs of 16 bytes make 129664 bytes.
    EXPECT_EQ(std::stoul(m[2]), MainParagraphs * 16);
    EXPECT_TRUE(FilesIn(tmp).empty());
    // The block has its full size again.
    EXPECT_EQ(Mem().ReadHeader(Psp - 1).SizeParagraphs, Mem().TopSegment() - Psp);
}

// The name comes from the sequence tested above, and names already taken are passed over: with AAA
// and AAB present, AAC is used. The two earlier files must still be there at the end, so the
// removal has to go by the chosen name and not by a pattern.
TEST_F(SwapTest, BelowDos3TheProgramNamesTheSwapFile) {
    Boot("[pc]\ndos = 2.11\n");
    std::string tmp = SwapDir();
    File("TMP/$$AAAAAA.AAA");
    File("TMP/$$AAAAAA.AAB");
    RunProgram(*ctx, Probe() + " DIR=C:\\TMP\\$$*.*", true, 516);
    ASSERT_EQ(ctx->LaunchError, 0) << Report();
    EXPECT_NE(Report().find("DIR:$$AAAAAA.AAC 34 " + std::to_string(MainParagraphs * 16) + "\n"),
              std::string::npos)
        << Report();
    EXPECT_EQ(FilesIn(tmp), (std::vector<std::string>{"$$AAAAAA.AAA", "$$AAAAAA.AAB"}));
}

// Mode 519 lets both kinds of memory serve, with EMS first unless the command names a path, which
// turns the order round. With 517 the path changes nothing and EMS is still used, and 516 goes to
// the file even though memory is there.
TEST_F(SwapTest, MemoryMediaInTheirOrder) {
    CopyProbe("PROG.EXE");
    SwapDir();
    const std::string path = DosName(CopyProbe("BIN/PROG.EXE"));  // with '\': PreferXms
    struct Case {
        std::string line;
        uint16_t mode;
        int medium;
    };
    const Case cases[] = {
        {"PROG.EXE", 519, MediumEms}, {path, 519, MediumXms}, {"PROG.EXE", 518, MediumXms},
        {"PROG.EXE", 517, MediumEms}, {path, 517, MediumEms}, {"PROG", 519, MediumEms},
        {path, 516, MediumFile},
    };
    for (const Case& c : cases) {
        // Reset so that the medium of the case before cannot pass for this one's.
        ctx->LastSwapMedium = 0;
        int emsDuring = -1, xmsDuring = -1;
        // The hook runs before the image is read back, so the one handle that holds it is still
        // open. A value left at -1 would show that the hook was not called.
        ctx->ChildLeftInMemory = [&](ConventionalMemory&) {
            emsDuring = pc->GetEms().OpenHandles();
            xmsDuring = pc->GetXms().OpenHandles();
        };
        RunProgram(*ctx, c.line, true, c.mode);
        SCOPED_TRACE(c.line + " " + std::to_string(c.mode));
        EXPECT_EQ(ctx->LaunchError, 0);
        EXPECT_EQ(ctx->LastSwapMedium, c.medium);
        EXPECT_EQ(emsDuring, c.medium == MediumEms ? 1 : 0);
        EXPECT_EQ(xmsDuring, c.medium == MediumXms ? 1 : 0);
        EXPECT_EQ(pc->GetEms().OpenHandles() + pc->GetXms().OpenHandles(), 0);
    }
    // EMS without room for the image: XMS takes it.
    Boot("[pc]\nems_kb = 64\n");
    SwapDir();
    RunProgram(*ctx, "PROG.EXE", true, 519);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_EQ(ctx->LastSwapMedium, MediumXms);
}

TEST_F(SwapTest, DiskOnlyWithoutAUsableDirectoryStartsNothing) {
    // The current drive A: holds no disk, so neither ".\" nor "\" serves; the variables name
    // a missing directory, a read-only one and a file.
    File("DATEI");
    std::filesystem::create_directories(std::string(dir.path()) + "/c/RO");
    ::chmod((std::string(dir.path()) + "/c/RO").c_str(), 0555);
    SetEnv("TMP", "C:\\FEHLT");
    SetEnv("TEMP", "C:\\RO");
    SetEnv("TEMP4DOS", "C:\\DATEI");
    std::string probe = Probe();
    ASSERT_EQ(D().SetCurrentDrive('A'), DosOk);
    ASSERT_FALSE(FindSwapDirectory(*ctx));
    // Mode 516 takes no memory medium in place of the file, so the launch stops here. The empty
    // report shows that the child did not run.
    RunProgram(*ctx, probe, true, 516);
    EXPECT_EQ(ctx->LaunchError, swap_status::NoMedium);
    EXPECT_EQ(Report(), "");
    // A usable one found through TMPARC.
    SetEnv("TMPARC", "C:\\");
    // TMP, TEMP and TEMP4DOS still name the bad places, so an unusable variable must not end the
    // search.
    EXPECT_EQ(FindSwapDirectory(*ctx), "C:\\");
    // TMP comes first, named with or without its backslash.
    std::filesystem::create_directories(std::string(dir.path()) + "/c/TMP");
    // Both spellings give the same upper-case result with a closing backslash, ready for a file
    // name to be appended. TMPARC is still set and must lose.
    for (const char* tmp : {"C:\\TMP", "c:\\tmp\\"}) {
        SetEnv("TMP", tmp);
        EXPECT_EQ(FindSwapDirectory(*ctx), "C:\\TMP\\") << tmp;
    }
    ::chmod((std::string(dir.path()) + "/c/RO").c_str(), 0755);
}

TEST_F(SwapTest, ResidentPartOverTheLaunchersCodeStartsNothing) {
    // Psp + 87 is the last paragraph of the part that stays resident. The launcher's code cannot
    // share it, and a comparison that is off by one would let this case through.
    ctx->ResidentCodeSegment = Psp + ResidentParagraphs - 1;
    RunProgram(*ctx, Probe(), true, 519);
    EXPECT_EQ(ctx->LaunchError, swap_status::Overlap);
    EXPECT_EQ(Report(), "");
}

// The image holds the program's block first, then a record, the further block's header and its
// contents. RunProgram cuts the 9000 paragraphs to the 8192 of the program before swapping and
// restores them at the end, which is why the main part has 8104 paragraphs and not 8912.
TEST_F(SwapTest, FurtherBlocksTravelBehindTheirRecordsAndComeBackInPlace) {
    std::string tmp = SwapDir();
    ASSERT_EQ(Mem().Resize(Psp, 9000), 0);
    auto further = Mem().Allocate(0x300, Psp);
    ASSERT_EQ(further.Error, 0);
    // At gives a view into the machine's memory. The contents are therefore copied into
    // mainBefore, or the comparison at the end would hold memory against itself.
    auto main = Mem().At(Psp + ResidentParagraphs, 0, MainParagraphs * 16);
    Pattern(main, 1);
    Pattern(Mem().At(further.Segment, 0, 0x300 * 16), 2);
    const std::vector<uint8_t> mainBefore(main.begin(), main.end());
    // Starts one paragraph lower to take in the header, hence 0x301 paragraphs for a block of
    // 0x300.
    auto fb = Mem().At(further.Segment - 1, 0, 0x301 * 16);
    const std::vector<uint8_t> furtherBefore(fb.begin(), fb.end());

    std::string image;
    ctx->ChildLeftInMemory = [&](ConventionalMemory&) {
        // The swap file is deleted before RunProgram returns, so its bytes have to be taken here.
        for (const std::string& name : FilesIn(tmp)) image = test::ReadFile(tmp + "/" + name);
    };
    RunProgram(*ctx, Probe(), true, 516);
    ASSERT_EQ(ctx->LaunchError, 0);
    // 8104 + 768 + 2 paragraphs are 141984 bytes; the 2 are the record and the block's header.
    ASSERT_EQ(image.size(), (MainParagraphs + 0x300 + 2) * 16);
    EXPECT_EQ(
        image.compare(0, mainBefore.size(), std::string(mainBefore.begin(), mainBefore.end())), 0);
    std::array<uint8_t, 16> rec;
    // The record begins right behind the main part, at byte 129664.
    std::copy_n(image.begin() + MainParagraphs * 16, 16, rec.begin());
    BlockRecord r = BlockRecord::Decode(rec);
    EXPECT_EQ(r.Segment, further.Segment - 1);
    EXPECT_EQ(r.Size, 0x300);
    EXPECT_EQ(r.Offset, 0);
    EXPECT_EQ(r.Paragraphs, 0x301);
    EXPECT_EQ(r.Following, 0);
    EXPECT_EQ(image.substr(MainParagraphs * 16 + 16),
              std::string(furtherBefore.begin(), furtherBefore.end()));

    EXPECT_TRUE(std::equal(mainBefore.begin(), mainBefore.end(), main.begin()));
    EXPECT_TRUE(std::equal(furtherBefore.begin(), furtherBefore.end(),
                           Mem().At(further.Segment - 1, 0, 0x301 * 16).begin()));
    // Equal bytes are not enough: the owner and size in the memory chain must be right as well, or
    // the block would no longer count as the program's.
    MemoryBlockHeader h = Mem().ReadHeader(further.Segment - 1);
    EXPECT_EQ(h.Owner, Psp);
    EXPECT_EQ(h.SizeParagraphs, 0x300);
    EXPECT_EQ(Mem().ReadHeader(Psp - 1).SizeParagraphs, 9000);
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(SwapTest, StatusesOfAnImageThatCannotBeWritten) {
    SwapDir();
    ASSERT_EQ(Mem().Resize(Psp, 9000), 0);
    auto further = Mem().Allocate(0x10, Psp);
    const uint16_t flags = swap_flag::SwapToFile | swap_flag::UniqueSwapFile |
                           swap_flag::KeepEnvironment | swap_flag::HiddenSwapFile;
    SwapPlan plan;
    ASSERT_EQ(PrepareSwap(*ctx, plan, "C:\\TMP\\", flags), MediumFile);
    ASSERT_EQ(plan.Further.size(), 1u);
    // No heap is given back on this direct path, so the whole block counts: 9000 - 88 + 16 + 2 =
    // 8930 paragraphs.
    EXPECT_EQ(plan.SwapParagraphs, 9000u - ResidentParagraphs + 0x10 + 2);
    // The block's header is damaged before the image is written.
    Mem().At(further.Segment - 1, 0, 1)[0] = 'X';
    EXPECT_EQ(SwapAndExec(*ctx, plan, flags, Probe(), "", {}), swap_status::ChainDamaged);
    // PrepareSwap had already created the file, so the failing SwapAndExec has to remove it.
    EXPECT_TRUE(FilesIn(std::string(dir.path()) + "/c/TMP").empty());
    EXPECT_EQ(Report(), "");

    SwapPlan bad;
    bad.Medium = 3;
    EXPECT_EQ(SwapAndExec(*ctx, bad, flags, Probe(), "", {}), swap_status::InvalidMedium);
}

// Covers a refused program and a missing input file, each with mode 519 and with the swap file.
// The status must not depend on the medium, and the error path has to give back the file, the
// handles and the full block just as a normal run does.
TEST_F(SwapTest, FailedStartsGiveTheirStatusAndLeaveNothingReserved) {
    std::string tmp = SwapDir();
    File("KEIN.EXE", "kein Programm");
    struct Case {
        std::string line;
        uint16_t mode;
        uint16_t status;
    };
    const Case cases[] = {
        {"C:\\KEIN.EXE", 519, 0x030B},  // the execute call refuses the file
        {"C:\\KEIN.EXE", 516, 0x030B},
        {Probe() + " <C:\\FEHLT.TXT", 519, 0x0602},  // the input file is missing
        {Probe() + " <C:\\FEHLT.TXT", 516, 0x0602},
    };
    for (const Case& c : cases) {
        RunProgram(*ctx, c.line, true, c.mode);
        EXPECT_EQ(ctx->LaunchError, c.status) << c.line;
        EXPECT_EQ(pc->GetEms().OpenHandles() + pc->GetXms().OpenHandles(), 0) << c.line;
        EXPECT_TRUE(FilesIn(tmp).empty()) << c.line;
        EXPECT_EQ(Mem().ReadHeader(Psp - 1).SizeParagraphs, Mem().TopSegment() - Psp) << c.line;
    }
    EXPECT_EQ(Report(), "");
}

// PrepareSwap creates the file by itself, so its length can be read before an image is written.
// Without NoPreallocOnNetwork it has the full length at once even on a remote drive; with the flag
// it starts at 0 bytes.
TEST_F(SwapTest, NoPreallocationOnANetworkDrive) {
    Boot("[drives]\nremote_C = yes\n");
    std::string tmp = SwapDir();
    const uint16_t base =
        swap_flag::SwapToFile | swap_flag::UniqueSwapFile | swap_flag::KeepEnvironment;
    // The cast is needed because | on two uint16_t values gives an int, and the list in braces
    // must have a single element type.
    for (uint16_t flags : {base, static_cast<uint16_t>(base | swap_flag::NoPreallocOnNetwork)}) {
        SwapPlan plan;
        ASSERT_EQ(PrepareSwap(*ctx, plan, "C:\\TMP\\", flags), MediumFile);
        auto files = FilesIn(tmp);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(std::filesystem::file_size(tmp + "/" + files[0]),
                  (flags & swap_flag::NoPreallocOnNetwork) ? 0u : plan.SwapParagraphs * 16u);
        // No SwapAndExec follows, so the test has to give the medium back itself.
        ReleaseMedium(*ctx, plan);
        EXPECT_TRUE(FilesIn(tmp).empty());
    }
}

// A child that stayed resident takes the memory right above the resident part, where the
// program's block lay, or where a further block lay.
ConventionalMemory::Allocation StayResident(ConventionalMemory& m, uint16_t paragraphs) {
    return m.Allocate(paragraphs, 0x3000);
}

// With its place taken, the image cannot be put back and the program ends with 255. The EndProgram
// set here records the code and returns, so that the test process lives on.
TEST_F(SwapTest, ChildStayingResidentWhereTheImageMustGoEndsTheProgramWith255) {
    std::string tmp = SwapDir();
    for (uint16_t mode : {516, 519}) {
        int ended = 0;
        ctx->EndProgram = [&](int code, const char*) { ended = code; };
        uint16_t residentAt = 0;
        ctx->ChildLeftInMemory = [&](ConventionalMemory& m) {
            residentAt = StayResident(m, 0x200).Segment;
        };
        RunProgram(*ctx, Probe(), true, mode);
        EXPECT_EQ(ended, 255) << mode;
        // The block's header takes the first paragraph above the resident part, so its data starts
        // one higher.
        EXPECT_EQ(residentAt, Psp + ResidentParagraphs + 1) << mode;
        EXPECT_TRUE(FilesIn(tmp).empty());
        EXPECT_EQ(pc->GetEms().OpenHandles(), 0);
        // The resident block still lies in memory, so the next mode needs a fresh machine.
        Boot("");
        SwapDir();
    }
    // Where a further block lay: the program's block comes back, the further one cannot.
    ASSERT_EQ(Mem().Resize(Psp, 9000), 0);
    auto further = Mem().Allocate(0x40, Psp);
    uint16_t residentFurther = 0;
    int ended = 0;
    ctx->EndProgram = [&](int code, const char*) { ended = code; };
    ctx->ChildLeftInMemory = [&](ConventionalMemory& m) {
        // The child's transient part lay low and is given back; what stays sits where the
        // further block lay.
        auto transient = m.Allocate(9000 - ResidentParagraphs - 1, 0x3000);
        // The transient block fills the gap exactly: its header at Psp + 88 and its 8911
        // paragraphs end at Psp + 9000, where the further block's header lay. This block's data
        // therefore starts at Psp + 9001, the further block's old segment.
        residentFurther = StayResident(m, 0x20).Segment;
        m.Free(transient.Segment);
    };
    RunProgram(*ctx, Probe(), true, 516);
    EXPECT_EQ(residentFurther, further.Segment);
    EXPECT_EQ(ended, 255);
}

// No EndProgram is set here, so the real exit runs in the process that EXPECT_EXIT watches. The
// std::exit(0) turns a return from RunProgram into a wrong exit code, and the message on standard
// error must match too.
TEST_F(SwapTest, TheProgramEndsAtOnceWithExitCode255) {
    SwapDir();
    EXPECT_EXIT(
        {
            ctx->ChildLeftInMemory = [](ConventionalMemory& m) { StayResident(m, 0x100); };
            RunProgram(*ctx, Probe(), true, 519);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "Speicherabbild");
}

}  // namespace
}  // namespace kx
