// The routine file: reading its lines, the 25 lines written, the editor's slots, the menu's
// labels, and the RAR line of one routine.
#include "config/routines.h"

#include <gtest/gtest.h>

#include "raropts/routine_run.h"
#include "tests/support/records_pc.h"

namespace kx {
namespace {

// Checks how routine lines become the slots of a record, and how slots turn back into a file, menu
// labels and a RAR command. Slots 0 to 7 belong to F2 to F9 and slots 8 to 15 to ^F2 to ^F9;
// parser, writer and editor all rely on that order. The first tests call the functions on plain
// strings. The editor tests play scripted keys against a prepared program state, then compare the
// slots and the file on disk.
TEST(RoutineFile, LinesFillTheirSlotsInTheirOwnCase) {
    RoutineRecord r;
    // Filled beforehand to show that a key without a line keeps its text.
    r.Slots[4] = "F6=<KEEP> *.*";
    // The "Aufbau" line and "F2 =<NO>", with its blank before '=', must leave no trace. If the
    // latter counted as F2, slot 0 would end up with *.X, since later lines win.
    ParseRoutineLines(
        {"  f2=<docs> *.doc  ", "Aufbau:  Funktionstaste=<Archivname> x", "^F3=<BILDER> *.GIF",
         "F3=<ONE> *.A", "F3=<TWO> *.B", "F2 =<NO> *.X", "^f9=<last>   C:\\X\\*.*"},
        r);
    EXPECT_EQ(r.Slots[0].str(), "f2=<docs> *.doc");
    EXPECT_EQ(r.Slots[1].str(), "F3=<TWO> *.B");   // the last line of a key wins
    EXPECT_EQ(r.Slots[4].str(), "F6=<KEEP> *.*");  // no line: the slot stays
    // A caret adds 8 to the slot: F3 is 3 - 2 = 1, ^F3 is 9.
    EXPECT_EQ(r.Slots[9].str(), "^F3=<BILDER> *.GIF");
    EXPECT_EQ(r.Slots[15].str(), "^f9=<last>   C:\\X\\*.*");
    for (int i : {2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14}) EXPECT_TRUE(r.Slots[i].empty()) << i;
}

TEST(RoutineFile, SlotsAsTheEditorAndTheMenuSeeThem) {
    struct Case {
        const char* slot;
        const char* name;
        const char* spec;
        const char* label;
    };
    // The two readers cut names differently: ParseRoutineSlot shortens VIELZULANG to 8 characters
    // and keeps X/Y, while the label keeps all 10 letters but stops at the slash.
    const Case cases[] = {
        {"F2=<DOCS> *.DOC", "DOCS", "*.DOC", "F2 = DOCS"},
        {"f2=<docs> *.doc", "docs", "*.doc", "f2 = docs"},
        {"F2=<> *.DOC", "", "", "F2 = "},  // '>' before position 6: not in use
        {"F2=<A", "", "", "F2 = A"},       // no '>'
        {"^F4=<VIELZULANG> C:\\A /X", "VIELZULA", "C:\\A /X", "^F4 = VIELZULANG"},
        {"F7=<X/Y> *.*", "X/Y", "*.*", "F7 = X"},  // the menu's word ends at '/'
        {"", "", "", "  "},
    };
    for (const Case& c : cases) {
        RoutineEntry e = ParseRoutineSlot(c.slot);
        EXPECT_EQ(e.Name, c.name) << c.slot;
        EXPECT_EQ(e.Spec, c.spec) << c.slot;
        EXPECT_EQ(RoutineLabel(c.slot), c.label) << c.slot;
    }
}

TEST(RoutineFile, WrittenFileReadsBackIntoTheSameSlots) {
    std::array<RoutineEntry, RoutineSlotCount> entries;
    entries[0] = {"DOCS", "*.DOC *.TXT"};
    entries[9] = {"BILDER", "C:\\BILDER\\*.GIF"};
    std::string text = RoutineFileText(entries);
    std::vector<std::string> lines;
    // Collects just the pieces ended by CR LF, so the count of 25 also fails if the last line
    // lacks its line end.
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 25u);
    // 45 is the width of the title with its two blanks on each side; \x81 there is ü in CP437.
    EXPECT_EQ(lines[0], std::string(11, ' ') + "\xDA" + std::string(45, '\xC4') + "\xBF");
    EXPECT_EQ(lines[1], "           \xB3  Routinekonfigurationsdatei f\x81r KOLLIX.EXE  \xB3");
    EXPECT_EQ(lines[2], std::string(11, ' ') + "\xC0" + std::string(45, '\xC4') + "\xD9");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[5], "         (^ = [CTRL-])");
    EXPECT_EQ(lines[7], "Tastenbelegung m\x94glich von [F2] bis [F9] und [CTRL-F2] bis [CTRL-F9]");
    EXPECT_EQ(lines[9], "F2=<DOCS> *.DOC *.TXT");
    EXPECT_EQ(lines[14], "F7=<> ");
    EXPECT_EQ(lines[18], "^F3=<BILDER> C:\\BILDER\\*.GIF");
    EXPECT_EQ(lines[24], "^F9=<> ");

    // Starts empty and is given all 25 lines, so no header line may be mistaken for a slot.
    RoutineRecord r;
    ParseRoutineLines(lines, r);
    for (int i = 0; i < RoutineSlotCount; ++i) {
        RoutineEntry back = ParseRoutineSlot(r.Slots[static_cast<std::size_t>(i)].view());
        EXPECT_EQ(back.Name, entries[static_cast<std::size_t>(i)].Name) << i;
        EXPECT_EQ(back.Spec, entries[static_cast<std::size_t>(i)].Spec) << i;
    }
}

TEST(RoutineRun, LineCarriesTheRoutinesOwnSwitches) {
    KollixState k;
    k.RarExe = "C:\\KOLLIX\\RAR.EXE";
    k.Settings.ArchiveDir = "C:\\ARC";
    k.Settings.SubdirSwitch = " -r";  // the main settings' switches never reach a routine
    k.State.SfxSwitch = "-sfxMOD";
    // Neither this mode nor -sfxMOD may show up in the command, which has u and the routine's own
    // -sfx.
    k.State.UpdateMode = 'm';
    k.State.RarWorkDir = "C:\\TMP";
    k.State.RoutineSubdirSwitch = " -r";
    k.State.RoutineSfxSwitch = "-sfx";
    RoutineJob job = ParseRoutineJob("f2=<  docs > *.TXT *.DOC  ");
    EXPECT_EQ(job.Archive, "docs");
    EXPECT_EQ(job.Spec, "*.TXT *.DOC");
    // " -r" and " -pgeheim" bring their own leading blank, the SFX switch brings none. Leaving out
    // all three therefore gives two blanks after C:\TMP and two after -m5, as the second command
    // below shows.
    EXPECT_EQ(RoutineCommandLine(k, job, " -pgeheim"),
              "C:\\KOLLIX\\RAR.EXE u -s- -y -wC:\\TMP  -r -pgeheim -m5 -sfx C:\\ARC\\docs.RAR "
              "*.TXT *.DOC");
    k.State.RoutineSubdirSwitch.clear();
    k.State.RoutineSfxSwitch.clear();
    EXPECT_EQ(RoutineCommandLine(k, job, ""),
              "C:\\KOLLIX\\RAR.EXE u -s- -y -wC:\\TMP  -m5  C:\\ARC\\docs.RAR *.TXT *.DOC");
    EXPECT_TRUE(ParseRoutineJob("F2=<A").Archive.empty());
    EXPECT_TRUE(ParseRoutineJob("F2=<> *.*").Archive.empty());
}

// Sets the file path and two old slots before the editor starts, so that a change, or its absence,
// can be seen.
struct EditorPc : test::RecordsPc {
    explicit EditorPc(const std::string& keys) : RecordsPc(keys) {
        kx->K.RoutineFile = "C:\\KOLLIX\\KOLLIX.ROU";
        kx->Routines.Slots[0] = "F2=<ALT> *.OLD";
        kx->Routines.Slots[1] = "F3=<ZWEI> *.TWO";
    }
};

// New name and specification for F2, then F10 in F3's name ends the entries.
constexpr const char* ChangeF2 = "A-D \"NEU\" Enter A-D \"C:\\TEXTE\\\" Enter F10 ";

// The same entries are made three times and answered with N, with J and Esc, and with J and Enter.
// Only the last may touch slots or disk, which keeps the two in step when saving is broken off.
TEST(RoutineEditor, SlotsChangeOnlyAfterTheFileIsSaved) {
    {
        EditorPc pc(std::string(ChangeF2) + "N");
        EditRoutines(*pc.kx);
        EXPECT_EQ(pc.kx->Routines.Slots[0].str(), "F2=<ALT> *.OLD");
        EXPECT_FALSE(std::filesystem::exists(pc.Host("c/KOLLIX/KOLLIX.ROU")));
    }
    {
        EditorPc pc(std::string(ChangeF2) + "J Esc");  // the file name question left
        EditRoutines(*pc.kx);
        EXPECT_EQ(pc.kx->Routines.Slots[0].str(), "F2=<ALT> *.OLD");
        EXPECT_FALSE(std::filesystem::exists(pc.Host("c/KOLLIX/KOLLIX.ROU")));
    }
    {
        EditorPc pc(std::string(ChangeF2) + "J Enter");
        EditRoutines(*pc.kx);
        // The backslash typed at the end of the directory is dropped.
        EXPECT_EQ(pc.kx->Routines.Slots[0].str(), "F2=<NEU> C:\\TEXTE");
        EXPECT_EQ(pc.kx->Routines.Slots[1].str(), "F3=<ZWEI> *.TWO");
        // F4 had no text before; saving gives its slot the same empty line as the file.
        EXPECT_EQ(pc.kx->Routines.Slots[2].str(), "F4=<> ");
        std::string file = test::ReadFile(pc.Host("c/KOLLIX/KOLLIX.ROU"));
        // The line ends on both sides make this match whole neighbouring lines.
        EXPECT_NE(file.find("\r\nF2=<NEU> C:\\TEXTE\r\nF3=<ZWEI> *.TWO\r\nF4=<> \r\n"),
                  std::string::npos)
            << file;
    }
}

TEST(RoutineEditor, ReadingAMissingFileKeepsTheSlots) {
    // The script holds a wait and no key, so the message has to pass without a keypress.
    EditorPc pc("Wait:1100");
    pc.kx->K.RoutineFile = "C:\\KOLLIX\\FEHLT.ROU";
    ReadRoutines(*pc.kx, false);
    EXPECT_TRUE(pc.kx->K.RoutinesMissing);
    EXPECT_EQ(pc.kx->Routines.Slots[0].str(), "F2=<ALT> *.OLD");
    EXPECT_NE(pc.ScreenText().find("Routine-Konfiguration nicht gefunden!"), std::string::npos);
}

}  // namespace
}  // namespace kx
