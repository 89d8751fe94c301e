// The file selection window on a headless PC: sort orders and direction, which directories
// are listed, the empty-list window, movement in both layouts, Alt-C's fallback and the codes
// for a short heap and a vanished current directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/file_pick.h"
#include "tests/support/records_pc.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// A PC standing in C:\WORK that keeps the screen text of each wait for a key. The idle hook holds
// a pointer to this object, so it must not be copied or moved once built.
struct PickPc : test::RecordsPc {
    explicit PickPc(const std::string& keys) : RecordsPc(keys) {
        kx->Dos_.SetCurrentDrive('C');
        kx->Dos_.ChangeDirectory("C:\\WORK");
        // Clears what an earlier use of the directory window may have set, after the drive and
        // directory are in place.
        ResetDirectoryWindow(*kx);
        kx->Tk().SetIdleHook([this] { waits.push_back(ScreenText()); });
    }
    // Creates a file in C:\WORK through the host's file system, with a size and an age the sort
    // tests can rely on. The unnamed stream is closed at the end of its statement, before the time
    // is set; a later write would replace that time with the present one.
    void File(const std::string& name, std::size_t size = 1, int daysOld = 0) {
        std::string path = Host("c/WORK/" + name);
        std::ofstream(path) << std::string(size, 'x');
        fs::last_write_time(path,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld));
    }
    std::string Pick(const std::string& mask = "*.*") { return PickFile(*kx, mask); }
    int Bells() { return kx->Pc.GetConsole().BellCount(); }
    std::vector<std::string> waits;
};

// Each key needs a different order from the same five entries. The two ALPHA entries settle ties
// by name: ARJ comes before ZIP. The ARJ and TXT pairs settle ties by extension: the name decides.
// Sizes must compare as numbers, since 1000 would come before 300 as text.
TEST(PickFileSort, ShellSortOrdersByEachKey) {
    auto entry = [](std::string name, std::string ext, uint32_t size, uint32_t time,
                    uint16_t order) {
        PickEntry e;
        e.Name = std::move(name);
        e.Ext = std::move(ext);
        e.Size = size;
        e.Time = time;
        // The position in which the entry was read; sorting by PickSort::Dos goes back to it.
        e.Order = order;
        return e;
    };
    const std::vector<PickEntry> read = {
        entry("DELTA", "TXT", 40, 0x20000000, 1), entry("ALPHA", "ZIP", 300, 0x10000000, 2),
        entry("CHARLY", "ARJ", 5, 0x30000000, 3), entry("BRAVO", "TXT", 1000, 0x00100000, 4),
        entry("ALPHA", "ARJ", 7, 0x40000000, 5)};
    struct Case {
        PickSort key;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {PickSort::Dos, {"DELTA.TXT", "ALPHA.ZIP", "CHARLY.ARJ", "BRAVO.TXT", "ALPHA.ARJ"}},
        {PickSort::Name, {"ALPHA.ARJ", "ALPHA.ZIP", "BRAVO.TXT", "CHARLY.ARJ", "DELTA.TXT"}},
        {PickSort::Ext, {"ALPHA.ARJ", "CHARLY.ARJ", "BRAVO.TXT", "DELTA.TXT", "ALPHA.ZIP"}},
        {PickSort::Size, {"CHARLY.ARJ", "ALPHA.ARJ", "DELTA.TXT", "ALPHA.ZIP", "BRAVO.TXT"}},
        {PickSort::Time, {"BRAVO.TXT", "ALPHA.ZIP", "DELTA.TXT", "CHARLY.ARJ", "ALPHA.ARJ"}},
    };
    for (const Case& c : cases) {
        // Works on a copy, so one key's result does not become the next key's starting order.
        std::vector<PickEntry> entries = read;
        // Start from a shuffled list so DOS order really has to be restored.
        std::swap(entries[0], entries[4]);
        SortEntries(entries, c.key);
        std::vector<std::string> names;
        for (const PickEntry& e : entries) names.push_back(e.FullName());
        EXPECT_EQ(names, c.order) << "key " << static_cast<int>(c.key);
    }
}

// Enter takes the highlighted first entry, so the chosen name shows which file the sort put on
// top. Alt-O reverses whichever key is in force: by size the list starts with MMM.TXT (10 bytes),
// reversed with AAA.ZIP (900 bytes).
TEST(PickFileSort, KeysSortAndAltOWalksBackwards) {
    struct Case {
        const char* keys;
        const char* chosen;
    };
    const Case cases[] = {
        {"Enter", "AAA.ZIP"},          // NAME by default
        {"A-O Enter", "ZZZ.ARJ"},      // descending: Z before A
        {"A-G Enter", "MMM.TXT"},      // smallest
        {"A-G A-O Enter", "AAA.ZIP"},  // largest
        {"A-Z Enter", "ZZZ.ARJ"},      // oldest
        {"A-E Enter", "ZZZ.ARJ"},      // ARJ before TXT before ZIP
        {"A-E A-O Enter", "AAA.ZIP"},
    };
    for (const Case& c : cases) {
        PickPc pc(c.keys);
        // With this off, the list holds no ".." entry although C:\WORK has a parent, so the first
        // entry is a file and Enter chooses it at once.
        pc.kx->Picker.DriveChangeAllowed = false;
        pc.File("AAA.ZIP", 900, 1);
        pc.File("MMM.TXT", 10, 2);
        pc.File("ZZZ.ARJ", 100, 30);
        EXPECT_EQ(pc.Pick(), std::string("C:\\WORK\\") + c.chosen) << c.keys;
        EXPECT_EQ(pc.kx->PickCode, pick::Chosen);
    }
}

TEST(PickFileListing, OnlyPlainDirectoriesAreListedAndDotIsNot) {
    PickPc pc("Esc");
    fs::create_directories(pc.Host("c/WORK/PLAIN"));
    fs::create_directories(pc.Host("c/WORK/MARKED"));
    pc.File("NOTE.TXT");
    Dos& dos = pc.kx->Dos_;
    // The archive bit added: find reports 30h, which is not a directory to enter.
    ASSERT_EQ(dos.SetAttributes("C:\\WORK\\MARKED", 0x20), DosOk);
    // Setting 20h leaves the directory bit 10h in place, giving 30h. On a host that cannot store
    // this, MARKED would look like a plain directory, so the test is skipped rather than failed.
    auto attr = dos.GetAttributes("C:\\WORK\\MARKED");
    if (!attr.ok() || attr.value != 0x30)
        GTEST_SKIP() << "the host keeps no DOS attributes for directories";
    EXPECT_EQ(pc.Pick(), "");
    EXPECT_EQ(pc.kx->PickCode, pick::Escaped);
    ASSERT_FALSE(pc.waits.empty());
    const std::string& shown = pc.waits.front();
    // The blanks around the name make sure that it stands as an entry of its own and not as part
    // of a longer text.
    EXPECT_NE(shown.find(" PLAIN "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" ..  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" NOTE.TXT "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("MARKED"), std::string::npos) << shown;
    // The count covers files alone: PLAIN and ".." are listed but not counted.
    EXPECT_NE(shown.find("Passende Dateien: 1"), std::string::npos) << shown;
}

// ".." is highlighted first in each directory that has a parent, so each Enter goes up one level:
// SUB, WORK, then the root, where Esc leaves. The mask *.TXT must be carried along on the way.
TEST(PickFileListing, EnterOnParentEntriesWalksUpToTheRoot) {
    PickPc pc("Enter Enter Esc");
    fs::create_directories(pc.Host("c/WORK/SUB"));
    std::ofstream(pc.Host("c/WORK/SUB/IN.TXT")) << "x";
    ASSERT_EQ(pc.kx->Dos_.ChangeDirectory("C:\\WORK\\SUB"), DosOk);
    EXPECT_EQ(pc.Pick("*.TXT"), "");
    // One screen for each of the three keys; the checks below index them, so a wrong count has to
    // stop the test here.
    ASSERT_EQ(pc.waits.size(), 3u);
    EXPECT_NE(pc.waits[0].find("C:\\WORK\\SUB\\*.TXT"), std::string::npos) << pc.waits[0];
    EXPECT_NE(pc.waits[1].find("C:\\WORK\\*.TXT"), std::string::npos) << pc.waits[1];
    EXPECT_NE(pc.waits[2].find("C:\\*.TXT"), std::string::npos) << pc.waits[2];
    // The window changes no directory of its own accord.
    EXPECT_EQ(pc.kx->Dos_.CurrentDirectoryPath().value, "C:\\WORK\\SUB");
}

// The mask *.XYZ misses DA.TXT, so the window asks for a name. A plain new name is returned with
// the current directory in front, though no such file exists; a mask lists again, and the second
// Enter picks from that list; an empty input leaves with EmptyList.
TEST(PickFileEmpty, AsksForANameWhenNothingMatches) {
    struct Case {
        const char* keys;
        const char* name;
        uint8_t code;
    };
    const Case cases[] = {
        {"Enter", "", pick::EmptyList},
        {"Esc", "", pick::EmptyList},
        {"\"NEU.DAT\" Enter", "C:\\WORK\\NEU.DAT", pick::Chosen},
        {"\"*.TXT\" Enter Enter", "C:\\WORK\\DA.TXT", pick::Chosen},
        {"\"C:\\X\\Y.DAT\" Enter Enter", "", pick::EmptyList},  // asked again, then left
    };
    for (const Case& c : cases) {
        PickPc pc(c.keys);
        pc.kx->Picker.DriveChangeAllowed = false;
        pc.File("DA.TXT");
        EXPECT_EQ(pc.Pick("*.XYZ"), c.name) << c.keys;
        EXPECT_EQ(pc.kx->PickCode, c.code) << c.keys;
        ASSERT_FALSE(pc.waits.empty());
        // Checked on the first screen, since the later ones may show the new list instead.
        EXPECT_NE(pc.waits.front().find("Keine Dateien - Name eingeben"), std::string::npos);
    }
}

// Entries run across the rows, so Down adds 5 and PgDn adds 60: from 1, two Downs and End give 11,
// then 15. Moves stop at the ends: three PgDn reach 61, 121 and then 130 instead of 181. The space
// bar switches to one entry per row, where PgDn adds 12 and Home and End mean the whole list.
// Switching back keeps the entry: 3, then Down gives 8.
TEST(PickFileMove, KeysInColumnsAndZoomed) {
    // 130 files F001..F130: five columns of twelve rows, 60 to a window.
    struct Case {
        const char* keys;
        int chosen;
    };
    const Case cases[] = {
        {"End Enter", 5},
        {"Down Down End Enter", 15},
        {"Right Right Home Enter", 1},
        {"PgDn Enter", 61},
        {"PgDn PgDn PgDn Enter", 130},
        {"C-End PgUp Enter", 70},
        {"C-End C-Home Enter", 1},
        {"Up Left Enter", 1},
        {"C-End Down Right Enter", 130},
        {"Down MouseRight MouseRight Enter", 8},
        {"MouseL", 1},
        {"End MouseRight Enter", 5},
        {"\" \" End Enter", 130},
        {"\" \" PgDn Enter", 13},
        {"\" \" PgDn PgDn Up Enter", 24},
        {"\" \" C-End PgUp Home Enter", 1},
        {"\" \" Down Down \" \" Down Enter", 8},
    };
    for (const Case& c : cases) {
        PickPc pc(c.keys);
        pc.kx->Picker.DriveChangeAllowed = false;
        for (int i = 1; i <= 130; ++i) {
            char name[16];
            // Three digits with leading zeros make the name order equal to the numeric order, so
            // the expected number is also the position in the list.
            std::snprintf(name, sizeof name, "F%03d", i);
            pc.File(name);
        }
        char want[32];
        std::snprintf(want, sizeof want, "C:\\WORK\\F%03d", c.chosen);
        EXPECT_EQ(pc.Pick(), want) << c.keys;
    }
}

// After a target that cannot be listed, the old list must still be usable: Ctrl-End moves past
// ".." to the last entry, which is the file.
TEST(PickFileChange, AltCFallsBackWithATone) {
    // A missing directory and a missing drive; an existing one always lists its "..".
    for (const char* target : {"C:\\NIRGENDS\\*.*", "Q:\\*.*"}) {
        PickPc pc(std::string("A-C A-D \"") + target + "\" Enter C-End Enter");
        pc.kx->Picker.DriveChangeAllowed = true;
        pc.File("ONLY.TXT");
        int before = pc.Bells();
        EXPECT_EQ(pc.Pick(), "C:\\WORK\\ONLY.TXT") << target;
        // Compared with the count taken before, so exactly one tone must come from the failed
        // change.
        EXPECT_EQ(pc.Bells(), before + 1) << target;
    }
}

TEST(PickFileChange, AltCListsAnotherDirectory) {
    PickPc pc("A-C A-D \"C:\\ARC\\*.RAR\" Enter C-End Enter");
    // Opening a file creates no directories, so C:\ARC has to exist already on the test PC.
    std::ofstream(pc.Host("c/ARC/OLD.RAR")) << "x";
    pc.File("ONLY.TXT");
    // The returned path carries the directory that was typed in, not the current one, and ONLY.TXT
    // in C:\WORK must not show up in the choice.
    EXPECT_EQ(pc.Pick(), "C:\\ARC\\OLD.RAR");
}

TEST(PickFileCodes, ShortHeapAndVanishedDirectory) {
    {
        PickPc pc("Enter");
        // One byte less than the 4000 needed to keep the screen, 80 x 25 cells of two bytes, so
        // the call must give up before it lists anything.
        pc.kx->Pc.Heap() = HeapModel(3999);
        EXPECT_EQ(pc.Pick(), "");
        EXPECT_EQ(pc.kx->PickCode, pick::NoMemory);
    }
    {
        // Room for the screen and a few entries of ten.
        PickPc pc("Enter");
        pc.kx->Picker.DriveChangeAllowed = false;
        for (int i = 0; i < 10; ++i) pc.File("N" + std::to_string(i) + ".TXT");
        // 4128 bytes get past the screen's share but run out before ten entries are stored, so
        // this failure comes in the middle of reading.
        pc.kx->Pc.Heap() = HeapModel(4000 + 64 + 32 * 2);
        EXPECT_EQ(pc.Pick(), "");
        EXPECT_EQ(pc.kx->PickCode, pick::NoMemory);
        // Giving up halfway must also return what was already taken, the screen's share included.
        EXPECT_EQ(pc.kx->Pc.Heap().UsedBytes(), 0u);
    }
    {
        PickPc pc("Enter");
        pc.kx->Picker.DriveChangeAllowed = false;
        pc.File("A.TXT");
        // The use is measured before the call because the heap need not be empty at that point;
        // after a normal choice it must be the same again.
        uint32_t used = pc.kx->Pc.Heap().UsedBytes();
        EXPECT_EQ(pc.Pick(), "C:\\WORK\\A.TXT");
        EXPECT_EQ(pc.kx->Pc.Heap().UsedBytes(), used);
    }
    {
        PickPc pc("Enter");
        fs::create_directories(pc.Host("c/WORK/GONE"));
        ASSERT_EQ(pc.kx->Dos_.ChangeDirectory("C:\\WORK\\GONE"), DosOk);
        // Removed on the host after DOS has made it current, so DOS still stands in a directory
        // that no longer exists.
        fs::remove(pc.Host("c/WORK/GONE"));
        EXPECT_EQ(pc.Pick(), "");
        EXPECT_EQ(pc.kx->PickCode, pick::NoCurrentDirectory);
    }
    {
        PickPc pc("Enter");
        // A mask naming a missing drive gets its own code, distinct from an empty list, and no
        // name is asked for.
        EXPECT_EQ(pc.Pick("Q:\\*.*"), "");
        EXPECT_EQ(pc.kx->PickCode, pick::Unreadable);
    }
}

// Right steps from ".." to the first directory, and F10 takes the highlighted entry itself instead
// of entering it. Unlike PickFile, the loop also makes the result the current directory.
TEST(PickFileLoop, DirectoriesOnlyReturnsTheHighlightedDirectory) {
    PickPc pc("Right F10");
    fs::create_directories(pc.Host("c/WORK/AAA"));
    fs::create_directories(pc.Host("c/WORK/BBB"));
    pc.File("SKIP.TXT");
    std::string name = PickFileLoop(*pc.kx);
    EXPECT_EQ(pc.kx->PickCode, pick::Directory);
    // DOS order: "..", then the directories as the host lists them.
    EXPECT_TRUE(name == "C:\\WORK\\AAA" || name == "C:\\WORK\\BBB") << name;
    EXPECT_EQ(pc.kx->Dos_.CurrentDirectoryPath().value, name);
    ASSERT_FALSE(pc.waits.empty());
    EXPECT_EQ(pc.waits.front().find("SKIP.TXT"), std::string::npos);
    EXPECT_NE(pc.waits.front().find(": Rootdirectory"), std::string::npos);
    // The loop's values are gone again.
    EXPECT_EQ(pc.kx->Picker.SearchAttr, 0x31);
}

TEST(PickFileLoop, F9ReturnsTheRoot) {
    PickPc pc("F9");
    // F9 needs no highlighted entry: it returns the root from any place and makes it current, here
    // from C:\WORK.
    EXPECT_EQ(PickFileLoop(*pc.kx), "C:\\");
    EXPECT_EQ(pc.kx->PickCode, pick::Root);
    EXPECT_EQ(pc.kx->Dos_.CurrentDirectoryPath().value, "C:\\");
}

}  // namespace
}  // namespace kx
