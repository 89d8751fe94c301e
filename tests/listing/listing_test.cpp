// The entry-list operation on a scratch PC: when archives go through ARJ.EXE or RAR.EXE, the
// exact command lines, where the list file goes and that it goes again, and how list text
// becomes entries. The outside program is played by the runner, which writes list text the way
// a redirection would; ARJ archives come from the fixture builder of the archive tests.
#include "archive/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::Dos;

// Opens archives through Listing and checks which way they take: ARJ files with equal main fields
// are read natively, while other ARJ files and RAR files are listed by an outside program. For
// those, OpenListing builds a command line and has Run leave the text in a temporary file,
// NextListingEntry turns one line at a time into an entry and adds up the totals, and CloseListing
// deletes the file. Setup connects this to the test: vars_ supplies the variables, output_ the
// text, and lines_ keeps the commands that were run.
constexpr const char* ListFile = "C:\\TMP\\KXLST.$$$";

class ListingTest : public ::testing::Test {
  protected:
    // Builds the chain from the bottom up: the DOS machine, the file system over it, then the
    // reader over that. The current directory is WORK, so archives put there are opened by their
    // bare names.
    void SetUp() override {
        c_ = fs::path(dir_.path()) / "c";
        for (const char* d : {"KOLLIX", "TMP", "WORK/BIN"}) fs::create_directories(c_ / d);
        ProfileResult profile =
            ParseMachineProfile("[drives]\nC = " + c_.string() + "\n", "pc.ini");
        ASSERT_TRUE(profile.ok()) << profile.error;
        DosStartup startup;
        startup.hostCwd = c_ / "WORK";
        dos_ = std::make_unique<kx::Dos>(profile.profile, startup);
        files_ = std::make_unique<DosArchiveFileSystem>(*dos_);
        reader_ = std::make_unique<ArchiveReader>(*files_);
        reader_->Options.DeepScan = true;
        reader_->Options.AnyExtension = true;
        vars_["TMPARC"] = "C:\\TMP";
        // The contents do not matter. These files only have to exist to be found, since Run never
        // starts them.
        Put("KOLLIX/ARJ.EXE", "program");
        Put("KOLLIX/RAR.EXE", "program");
    }

    // The functions capture this and read the members when they are called, so a test may change
    // vars_ or output_ after making the setup.
    ListingSetup Setup(ListingCaller caller = ListingCaller::Kollix) {
        ListingSetup s;
        s.DosApi = dos_.get();
        s.ProgramDir = "C:\\KOLLIX";
        s.Variable = [this](std::string_view name) -> std::optional<std::string> {
            auto it = vars_.find(std::string(name));
            return it == vars_.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // Plays the outside program: its output redirected into the file named after ">".
        s.Run = [this](std::string_view line) {
            lines_.emplace_back(line);
            // The command ends in the redirection, so everything behind the last > is the file
            // name.
            std::string target(line.substr(line.rfind('>') + 1));
            // Taken before anything is written, so it shows the list file as the lister prepared
            // it and not as this function leaves it.
            seenDuringRun_ = Inspect(target);
            // Without output_ the list file is left untouched, like a program that printed
            // nothing.
            if (output_) {
                auto h = dos_->Create(target);
                EXPECT_TRUE(h.ok()) << target;
                dos_->Write(h.value, *output_);
                dos_->Close(h.value);
            }
            return 0;
        };
        s.AfterArjRun = [this] { ++afterArjRuns_; };
        s.Caller = caller;
        return s;
    }

    struct FileState {
        bool exists = false;
        bool link = false;
        unsigned mode = 0;
    };
    FileState Inspect(const std::string& dosName) {
        FileState st;
        auto host = dos_->DosToHost(dosName);
        struct stat info {};
        // lstat looks at the name itself. With stat, a link would be reported as the file it
        // points to and the link test could not work. A missing file leaves the default values.
        if (host.ok() && lstat(host.value.c_str(), &info) == 0) {
            st.exists = true;
            st.link = S_ISLNK(info.st_mode);
            st.mode = info.st_mode & 0777;
        }
        return st;
    }

    void Put(const std::string& name, const std::string& bytes) {
        testing::WriteFile(c_ / name, bytes);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        testing::WriteFile(c_ / name, bytes);
    }
    // Stops at 100 entries, so a listing that fails to end makes a test fail instead of hang.
    std::vector<ArchiveEntry> All(Listing& l) {
        std::vector<ArchiveEntry> out;
        ArchiveEntry e;
        while (out.size() < 100 && NextListingEntry(l, e)) out.push_back(e);
        return out;
    }
    // An ARJ archive of two members whose main header holds 1 and 2 at offsets 16 and 20.
    std::vector<uint8_t> ModernArj() {
        // The two values differ, which is what sends the archive to ARJ.EXE.
        return fixtures::MakeArj({{{"README.TXT", "read me"}}, {{"DATA.BIN", "data"}}}, "T.ARJ", "",
                                 1, 2);
    }

    // Members are destroyed in reverse order, so the reader goes before the file system, that
    // before the machine, and the scratch directory last. Keep this order when adding members.
    test::ScratchDir dir_;
    fs::path c_;
    std::unique_ptr<kx::Dos> dos_;
    std::unique_ptr<DosArchiveFileSystem> files_;
    std::unique_ptr<ArchiveReader> reader_;
    std::map<std::string, std::string> vars_;
    std::optional<std::string> output_;
    std::vector<std::string> lines_;
    FileState seenDuringRun_;
    int afterArjRuns_ = 0;
};

const char* const ArjGermanList =
    "ARJ 2.41 Copyright\r\n"
    "Archiv: T.ARJ\r\n"
    "Dateiname       Original  Gepackt Rate  Datum Zeit        CRC-32   AttrBTPMGVX\r\n"
    "------------ ---------- ---------- ----- ----------------- -------- -----------\r\n"
    "README.TXT           15         15 1.000 95-06-07 08:09:10 12345678 A--- B 0\r\n"
    "SECRET.DAT          300        120 0.400 05-01-02 03:04:06 9ABCDEF0 ---R B 1G\r\n"
    "------------ ---------- ---------- -----\r\n"
    "     2 files        315        135 0.429\r\n";

// MakeArj without the extra values leaves the two main fields equal. No command may be run in that
// case, and the total of 3 is the 1 byte and the 2 bytes of the members.
TEST_F(ListingTest, ArjWithEqualMainFieldsIsReadNativelyFromItsFirstFile) {
    Put("WORK/OLD.ARJ", fixtures::MakeArj({{{"FIRST.TXT", "1"}}, {{"SECOND.TXT", "22"}}}));
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "OLD.ARJ"));
    EXPECT_FALSE(l.ListViaArj);
    EXPECT_EQ(reader_->Kind, ReaderKind::Arj);
    auto entries = All(l);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name.str(), "FIRST.TXT");
    EXPECT_EQ(reader_->TotalOrig, 3);
    CloseListing(l);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ListingTest, ArjWithOtherMainFieldsIsListedByArjExe) {
    Put("WORK/T.ARJ", ModernArj());
    output_ = ArjGermanList;
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "T.ARJ"));
    EXPECT_TRUE(l.ListViaArj);
    EXPECT_EQ(reader_->Kind, ReaderKind::Arj);
    ASSERT_EQ(lines_.size(), 1u);
    // Compared as a whole, because the switches, their order and the place of the redirection are
    // all part of what the outside program is given.
    EXPECT_EQ(lines_[0], std::string("C:\\KOLLIX\\ARJ.EXE l -i -jyyr -ja1 -hs T.ARJ >") + ListFile);
    EXPECT_EQ(afterArjRuns_, 1);

    ArchiveEntry e;
    ASSERT_TRUE(NextListingEntry(l, e));
    EXPECT_EQ(e.Name.str(), "README.TXT");
    EXPECT_EQ(e.DateTime, Dos(1995, 6, 7, 8, 9, 10));
    // A in the first attribute column gives 0x20, and R in the last gives 0x01 for the next entry.
    // The G at the end of that line marks it as encrypted.
    EXPECT_EQ(e.Attr, 0x20);
    EXPECT_EQ(MethodName(e.Method), "Stored");
    EXPECT_FALSE(reader_->EntryEncrypted);
    ASSERT_TRUE(NextListingEntry(l, e));
    EXPECT_EQ(e.Name.str(), "SECRET.DAT");
    EXPECT_EQ(e.DateTime, Dos(2005, 1, 2, 3, 4, 6));
    EXPECT_EQ(e.Attr, 0x01);
    EXPECT_EQ(MethodName(e.Method), "ARJ-1");
    EXPECT_TRUE(reader_->EntryEncrypted);
    // The closing dashes end the entries; the totals line is never read as one.
    EXPECT_FALSE(NextListingEntry(l, e));
    // The sums come from the entries as they are read: 15 + 300 and 15 + 120. They agree with the
    // totals line, which is not used.
    EXPECT_EQ(reader_->TotalOrig, 315);
    EXPECT_EQ(reader_->TotalPacked, 135);

    // Entries are read from the file on demand, so it has to stay until CloseListing.
    EXPECT_TRUE(Inspect(ListFile).exists);
    CloseListing(l);
    EXPECT_FALSE(Inspect(ListFile).exists);
}

// A "Rar!" file in which the native scan also finds a ZIP header: RAR.EXE lists it all the same.
TEST_F(ListingTest, RarGoesThroughRarExeInEachProgramsSwitchOrder) {
    // The length 7 is given because the signature ends in a zero byte, at which a plain C string
    // would stop.
    std::string rar = std::string("Rar!\x1a\x07\x00", 7) + std::string(40, 'x') + "PK\x03\x04" +
                      std::string(60, '\0');
    Put("WORK/R.RAR", rar);
    output_ =
        "\r\nRAR 2.50 stand-in\r\n\r\n"
        " Name             Size   Packed Ratio  Date   Time   Attr   CRC-32  Meth Ver\r\n"
        "-------------------------------------------------------------------------------\r\n"
        " README.TXT         15        9  60%   07-06-95 08:09 ....A  1234ABCD m3 2.0\r\n"
        "*SECRET.DAT        300      301 100%   02-01-05 03:04 .R..A  9ABCDEF0 m0 2.0\r\n"
        " WIDE.TXT            7        7 100%   31-12-99 23:59 ..HS.A  00000000 m5 2.0\r\n"
        "-------------------------------------------------------------------------------\r\n"
        "    3              322      317  98%\r\n";
    // Both programs ask for the same list but write the switches in a different order, and each
    // order is kept as it is.
    for (auto [caller, switches] : {std::pair{ListingCaller::Alv, " l -std -c- "},
                                    std::pair{ListingCaller::Kollix, " l -c- -std "}}) {
        // Cleared so that the count and the text below belong to this caller alone.
        lines_.clear();
        Listing l(*reader_, Setup(caller));
        ASSERT_TRUE(OpenListing(l, "R.RAR"));
        EXPECT_TRUE(l.ListViaRar);
        EXPECT_EQ(reader_->Kind, ReaderKind::Rar);
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_EQ(lines_[0], std::string("C:\\KOLLIX\\RAR.EXE") + switches + "R.RAR >" + ListFile);
        EXPECT_EQ(afterArjRuns_, 0);
        auto entries = All(l);
        ASSERT_EQ(entries.size(), 3u);
        // RAR methods are counted from 210: m3 gives 213, m0 gives 210 and m5 gives 215.
        EXPECT_EQ(entries[0].Method, 213);
        // The date is day, month, year, so 07-06-95 is 7 June 1995. The list has no seconds, and
        // they become 0.
        EXPECT_EQ(entries[0].DateTime, Dos(1995, 6, 7, 8, 9));
        // R and A in the column .R..A give 0x01 + 0x20.
        EXPECT_EQ(entries[1].Attr, 0x21);
        EXPECT_EQ(entries[1].Method, 210);
        // A six-character attribute column moves the method one place on.
        EXPECT_EQ(entries[2].Method, 215);
        EXPECT_EQ(entries[2].DateTime, Dos(1999, 12, 31, 23, 59));
        EXPECT_EQ(reader_->TotalOrig, 322);
        CloseListing(l);
        EXPECT_FALSE(Inspect(ListFile).exists);
    }
}

// The star before a name marks an encrypted entry. The flag lives in the reader and not in the
// entry, so it has to be set anew for each line, or OPEN.TXT would inherit it from LOCKED.TXT.
TEST_F(ListingTest, EncryptionIsPerEntry) {
    Put("WORK/R.RAR", std::string("Rar!\x1a\x07\x00", 7));
    output_ =
        " Name\r\n---\r\n"
        "*LOCKED.TXT         15        9  60%   07-06-95 08:09 ....A  1234ABCD m3 2.0\r\n"
        " OPEN.TXT           15        9  60%   07-06-95 08:09 ....A  1234ABCD m3 2.0\r\n";
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "R.RAR"));
    ArchiveEntry e;
    ASSERT_TRUE(NextListingEntry(l, e));
    EXPECT_TRUE(reader_->EntryEncrypted);
    ASSERT_TRUE(NextListingEntry(l, e));
    EXPECT_FALSE(reader_->EntryEncrypted);
    // The end of the file ends the entries as the dashes do.
    EXPECT_FALSE(NextListingEntry(l, e));
}

// Opening succeeds as soon as the program has been run; whether it printed a usable list shows
// only when the first entry is asked for. The list file must go in both cases.
TEST_F(ListingTest, OutputWithoutHeadingOrNoOutputGivesNoEntries) {
    Put("WORK/T.ARJ", ModernArj());
    for (std::optional<std::string> out :
         {std::optional<std::string>("Cannot open T.ARJ\r\n"), std::optional<std::string>()}) {
        output_ = out;
        Listing l(*reader_, Setup());
        ASSERT_TRUE(OpenListing(l, "T.ARJ"));
        ArchiveEntry e;
        EXPECT_FALSE(NextListingEntry(l, e));
        EXPECT_EQ(reader_->TotalOrig, 0);
        CloseListing(l);
        EXPECT_FALSE(Inspect(ListFile).exists);
    }
}

TEST_F(ListingTest, OverlongLinesAreCutAndTheNextLineStillReads) {
    Put("WORK/R.RAR", std::string("Rar!\x1a\x07\x00", 7));
    // The first line has well over 400 characters. Its tail must be thrown away up to the line
    // end, since reading on from the cut would give a third entry made of z.
    output_ = " Name\r\n---\r\n LONG.TXT 5 5" + std::string(400, 'z') +
              "\r\n NEXT.TXT          15        9  60%   07-06-95 08:09 ....A  1234ABCD m3 2.0\r\n";
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "R.RAR"));
    auto entries = All(l);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name.str(), "NEXT.TXT");
    EXPECT_EQ(entries[1].OrigSize, 15);
}

// Without the program neither archive can be opened, nothing is run and the reader is left with no
// kind. The same Listing then has to work again once ARJ.EXE is found.
TEST_F(ListingTest, MissingProgramMakesTheArchiveUnlistable) {
    fs::remove(c_ / "KOLLIX/ARJ.EXE");
    fs::remove(c_ / "KOLLIX/RAR.EXE");
    Put("WORK/T.ARJ", ModernArj());
    Put("WORK/R.RAR", std::string("Rar!\x1a\x07\x00", 7));
    Listing l(*reader_, Setup());
    EXPECT_FALSE(OpenListing(l, "T.ARJ"));
    EXPECT_FALSE(OpenListing(l, "R.RAR"));
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(reader_->Kind, ReaderKind::None);

    // Along PATH, the first directory that holds it, by its full name.
    Put("WORK/BIN/ARJ.EXE", "program");
    // NOWHERE does not exist and is passed over. BIN is relative and is resolved against the
    // current directory, giving C:\WORK\BIN.
    vars_["PATH"] = "C:\\NOWHERE;BIN;C:\\KOLLIX";
    output_ = ArjGermanList;
    ASSERT_TRUE(OpenListing(l, "T.ARJ"));
    ASSERT_EQ(lines_.size(), 1u);
    // rfind with position 0 tests for a prefix without searching the rest of the line.
    EXPECT_EQ(lines_[0].rfind("C:\\WORK\\BIN\\ARJ.EXE l ", 0), 0u) << lines_[0];
}

// TMPARC wins over TEMP, and a variable that names no existing directory is skipped. A closing
// backslash is dropped except for the root, where it is part of the name. If nothing fits, the
// program's own directory is used.
TEST_F(ListingTest, ListFileGoesToTheFirstTemporaryDirectoryThatExists) {
    fs::create_directories(c_ / "T2");
    fs::create_directories(c_ / "T4");
    struct Case {
        std::map<std::string, std::string> vars;
        const char* dir;
    } cases[] = {
        {{{"TMPARC", "C:\\TMP"}, {"TEMP", "C:\\T2"}}, "C:\\TMP"},
        {{{"TMPARC", "C:\\GONE"}, {"TEMP", "C:\\T2\\"}}, "C:\\T2"},
        {{{"TMP", "C:\\GONE"}, {"TEMP4DOS", "C:\\T4"}}, "C:\\T4"},
        {{{"TEMP", "C:\\KOLLIX\\ARJ.EXE"}}, "C:\\KOLLIX"},  // a file, not a directory
        {{}, "C:\\KOLLIX"},
        {{{"TMP", "C:\\"}}, "C:\\"},
    };
    for (const Case& c : cases) {
        // Replaces the whole map, so the TMPARC set in SetUp does not reach cases that leave it
        // out.
        vars_ = c.vars;
        EXPECT_EQ(FindListTempDir(*dos_, Setup()), c.dir) << c.dir;
    }
    vars_ = {{"TMP", "C:\\"}};
    Put("WORK/T.ARJ", ModernArj());
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "T.ARJ"));
    // The root already ends in a backslash, so joining must not add a second one.
    EXPECT_EQ(l.ListTempFile, "C:\\KXLST.$$$");
}

// The temporary directory may be shared: a link planted at the list file's name must not make
// the child write through it, and the list is for its owner's eyes only.
TEST_F(ListingTest, PlantedLinkIsReplacedAndTheListFileIsPrivate) {
    fs::path victim = fs::path(dir_.path()) / "victim.txt";
    testing::WriteFile(victim, std::string("precious"));
    fs::create_symlink(victim, c_ / "TMP/KXLST.$$$");
    Put("WORK/T.ARJ", ModernArj());
    output_ = ArjGermanList;
    Listing l(*reader_, Setup());
    ASSERT_TRUE(OpenListing(l, "T.ARJ"));
    EXPECT_TRUE(seenDuringRun_.exists);
    EXPECT_FALSE(seenDuringRun_.link);
    // 0600 holds already while the program runs, before a line of the list is written. Setting the
    // mode afterwards would leave the list readable by others in the meantime.
    EXPECT_EQ(seenDuringRun_.mode, 0600u);
    EXPECT_EQ(All(l).size(), 2u);
    CloseListing(l);
    // Unchanged contents prove that neither the output nor the cleanup followed the link.
    EXPECT_EQ(testing::ReadFileBytes(victim),
              std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_FALSE(Inspect(ListFile).exists);
}

TEST_F(ListingTest, NotAnArchiveAndNothingOpen) {
    Put("WORK/PLAIN.TXT", std::string(100, 't'));
    Listing l(*reader_, Setup());
    ArchiveEntry e;
    // Asking before a successful open has to give false and not touch a file.
    EXPECT_FALSE(NextListingEntry(l, e));  // nothing open yet
    // A file of no known kind and a missing one are both refused without running a program, and
    // IsOpen stays false.
    EXPECT_FALSE(OpenListing(l, "PLAIN.TXT"));
    EXPECT_FALSE(OpenListing(l, "MISSING.ZIP"));
    EXPECT_FALSE(l.IsOpen);
    EXPECT_TRUE(lines_.empty());
}

}  // namespace
}  // namespace kx
