// Entry selection by wildcards and the update rules of a, u, f and m.
#include "outside/rar/rar_select.h"

#include <gtest/gtest.h>

namespace kx::rar {
namespace {

// Checks how names are matched and which entries a command touches, mostly through tables of
// cases. Wildcard matching comes first, then selection by directory, the path parts kept on
// extraction, and the choice between stored entries and files on disk. That choice is returned as
// parallel lists: replace and replacedBy follow the stored entries, add follows the files. The
// last test covers how the name of the next volume is formed.
TEST(RarSelect, WildcardsFollowDosOverLongNames) {
    // A closing .* also accepts a name without a dot, so README.* takes README but not READMEX,
    // while *.DOC does not take DOC. A question mark needs a character, so it fails on an empty
    // name. In AxxBxxBxxC a star has to stretch over the first B for the final C to fit.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},
        {"*", "a.b.c", true},
        {"*.TXT", "readme.txt", true},
        {"*.TXT", "readme.txt.bak", false},
        {"*.txt", "Mein langer Name.txt", true},
        {"READ?E.*", "readme.doc", true},
        {"README.*", "README", true},
        {"README.*", "READMEX", false},
        {"?", "", false},
        {"A*B*C", "AxxBxxBxxC", true},
        {"A*B*C", "AxxBxxBxxD", false},
        {"\x84*",
         "\x8E"
         "RGER.TXT",
         true},  // ä matches Ä
        {"*.DOC", "DOC", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchEntryName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(RarSelect, NamesWithoutDirectoryTakeEntriesAnywhere) {
    const std::vector<DosPath> none;
    // An empty list of patterns means no restriction, not an empty selection.
    EXPECT_TRUE(SelectsEntry(none, "ANY\\THING.TXT"));
    // Without a backslash the pattern is held against the last part of the entry's path, so the
    // directory does not matter.
    const std::vector<DosPath> bare = {"READ.ME", "*.DOC"};
    EXPECT_TRUE(SelectsEntry(bare, "READ.ME"));
    EXPECT_TRUE(SelectsEntry(bare, "DOCS\\SUB\\READ.ME"));
    EXPECT_TRUE(SelectsEntry(bare, "DOCS\\BRIEF.DOC"));
    EXPECT_FALSE(SelectsEntry(bare, "DOCS\\READ.ME.OLD"));
    // With a backslash the whole path counts, from the root of the archive. The leading one in
    // \TOP.TXT only ties the name to the root: TOP.TXT matches, SUB\TOP.TXT does not.
    const std::vector<DosPath> withPath = {"DOCS\\*.TXT", "\\TOP.TXT"};
    EXPECT_TRUE(SelectsEntry(withPath, "docs\\a.txt"));
    EXPECT_FALSE(SelectsEntry(withPath, "OTHER\\A.TXT"));
    EXPECT_TRUE(SelectsEntry(withPath, "TOP.TXT"));
    EXPECT_FALSE(SelectsEntry(withPath, "SUB\\TOP.TXT"));
}

TEST(RarSelect, ExtractionKeepsPathsOnlyForX) {
    using Parts = std::vector<std::string>;
    RarSwitches plain;
    RarSwitches noPaths;
    noPaths.excludePaths = true;
    EXPECT_EQ(ExtractComponents(RarCommand::Extract, plain, "a/b/c.txt"),
              (Parts{"a", "b", "c.txt"}));
    EXPECT_EQ(ExtractComponents(RarCommand::ExtractFlat, plain, "a/b/c.txt"), Parts{"c.txt"});
    EXPECT_EQ(ExtractComponents(RarCommand::Extract, noPaths, "a/b/c.txt"), Parts{"c.txt"});
    // The drive and the .. parts are dropped, not resolved: resolving would cancel x and leave y
    // alone, but both remain. The target therefore can't climb out through the stored name.
    EXPECT_EQ(ExtractComponents(RarCommand::Extract, plain, "C:\\..\\x\\..\\y"), (Parts{"x", "y"}));
    // When nothing but .. parts is stored, no component is left, so callers must expect an empty
    // list.
    EXPECT_TRUE(ExtractComponents(RarCommand::ExtractFlat, plain, "../..").empty());
}

TEST(RarSelect, AddUpdateAndFreshenChooseDifferently) {
    const std::vector<StoredEntry> stored = {{"OLD.TXT", 100}, {"SAME.TXT", 200}, {"NEW.TXT", 300}};
    const std::vector<StoredEntry> files = {{"old.txt", 150},    // newer than stored
                                            {"SAME.TXT", 200},   // same time
                                            {"NEW.TXT", 250},    // older than stored
                                            {"EXTRA.TXT", 50}};  // not in the archive
    struct Case {
        RarCommand command;
        bool updateSwitch;
        bool freshenSwitch;
        // One flag for each stored entry, three here, whereas add has one for each of the four
        // files.
        std::vector<bool> replace;
        std::vector<bool> add;
    } cases[] = {
        {RarCommand::Add, false, false, {true, true, true}, {true, true, true, true}},
        {RarCommand::Move, false, false, {true, true, true}, {true, true, true, true}},
        {RarCommand::Update, false, false, {true, false, false}, {true, false, false, true}},
        {RarCommand::Add, true, false, {true, false, false}, {true, false, false, true}},
        {RarCommand::Freshen, false, false, {true, false, false}, {true, false, false, false}},
        {RarCommand::Add, false, true, {true, false, false}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        RarSwitches s;
        s.updateNewer = c.updateSwitch;
        s.freshenOnly = c.freshenSwitch;
        // Update takes OLD.TXT because 150 is later than 100, and leaves equal or older files
        // alone. Freshen differs from it only in the last flag: EXTRA.TXT is not stored yet, so it
        // is not added. The update and freshen switches turn Add into the same two rules.
        UpdateChoice choice = ChooseUpdates(c.command, s, stored, files);
        EXPECT_EQ(choice.replace, c.replace) << static_cast<int>(c.command);
        EXPECT_EQ(choice.add, c.add) << static_cast<int>(c.command);
    }
    // The same name twice goes in once; a case twin of a stored name is a file of its own.
    UpdateChoice twice = ChooseUpdates(RarCommand::Add, {}, stored,
                                       {{"OLD.TXT", 1}, {"OLD.TXT", 1}, {"old.txt", 2}});
    // The repeated OLD.TXT is skipped. The third file, old.txt, would match without regard to
    // case, but the stored OLD.TXT already has its exact twin.
    EXPECT_EQ(twice.add, (std::vector<bool>{true, false, true}));
    // replacedBy holds an index into the files, here the first of the two duplicates.
    EXPECT_EQ(twice.replacedBy[0], 0u);
}

TEST(RarSelect, ExactTimesDecideWithinTheSameTwoSeconds) {
    // Stored and on disk in the same DOS time: the exact times decide only where both have one.
    struct Case {
        // The value -1 marks a side without an exact time; then the DOS times alone decide.
        int32_t stored, file;
        bool taken;
    } cases[] = {
        {5000000, 5000001, true},    // changed a moment after it was archived
        {5000000, 5000000, false},   // unchanged
        {15000000, 5000000, false},  // the archived one is younger
        {-1, 5000000, false},        // a DOS-only entry: the DOS times are equal
        {5000000, -1, false},
    };
    for (const Case& c : cases) {
        // Both DOS times are 200, so only the third value can tip the choice: 5000001 against
        // 5000000 is newer and gets taken.
        UpdateChoice choice = ChooseUpdates(RarCommand::Update, {}, {{"A.TXT", 200, c.stored}},
                                            {{"A.TXT", 200, c.file}});
        EXPECT_EQ(choice.replace[0], c.taken) << c.stored << " " << c.file;
    }
    // An older DOS time stays older whatever the fractions say.
    EXPECT_FALSE(ChooseUpdates(RarCommand::Update, {}, {{"A.TXT", 200, 0}},
                               {{"A.TXT", 100, 19999999}})
                     .replace[0]);
}

TEST(RarSelect, CaseFoldedNamesMatchOnlyWithoutAnExactTwin) {
    // The stored times are all 1 and the files below all carry 2, so no file is held back by its
    // time and only the name matching is tested.
    const std::vector<StoredEntry> stored = {{"PLAIN.TXT", 1}, {"Readme.txt", 1}};
    struct Case {
        std::vector<StoredEntry> files;
        // One slot for each stored entry. In the second case Readme.txt, file 1, fills the slot of
        // its exact twin and the two other spellings become new entries. In the third, plain.txt
        // and Plain.txt both fold to PLAIN.TXT; the first gets the slot and the second is added as
        // new.
        std::vector<std::size_t> replacedBy;
        std::vector<bool> add;
    } cases[] = {
        // The everyday update of an archive of DOS names.
        {{{"plain.txt", 2}}, {0, NoCandidate}, {true}},
        // An exact twin keeps the stored entry; the others are new entries.
        {{{"README.txt", 2}, {"Readme.txt", 2}, {"readme.TXT", 2}},
         {NoCandidate, 1},
         {true, true, true}},
        {{{"plain.txt", 2}, {"Plain.txt", 2}}, {0, NoCandidate}, {true, true}},
    };
    for (const Case& c : cases) {
        UpdateChoice choice = ChooseUpdates(RarCommand::Update, {}, stored, c.files);
        EXPECT_EQ(choice.replacedBy, c.replacedBy) << c.files[0].path;
        EXPECT_EQ(choice.add, c.add) << c.files[0].path;
    }
}

}  // namespace
}  // namespace kx::rar

#include "outside/rar/rar_volume_name.h"

namespace kx::rar {
namespace {

// Without the new numbering the extension counts: .009 becomes .010, and .R99 carries into the
// letter to give .S00. A first volume ending in .RAR or .EXE, or without an extension, continues
// at number 00.
TEST(RarVolumeNames, EachSchemeCountsOn) {
    struct Case {
        std::string name;
        // Selects the names with partN before the extension. Leading zeros keep their width, so
        // part0009 becomes part0010, while part9 simply grows to part10.
        bool newNumbering;
        std::string next;
    } cases[] = {
        {"A:\\DATEN.000", false, "A:\\DATEN.001"},
        {"DATEN.009", false, "DATEN.010"},
        {"C:\\ARC\\BACKUP.RAR", false, "C:\\ARC\\BACKUP.R00"},
        {"BACKUP.EXE", false, "BACKUP.r00"},
        {"backup.rar", false, "backup.r00"},
        {"BACKUP.R09", false, "BACKUP.R10"},
        {"BACKUP.R99", false, "BACKUP.S00"},
        {"set.part1.rar", true, "set.part2.rar"},
        {"set.part0009.rar", true, "set.part0010.rar"},
        {"set.part9.rar", true, "set.part10.rar"},
        {"OHNE", false, "OHNE.R00"},
    };
    for (const Case& c : cases) EXPECT_EQ(NextVolumeName(c.name, c.newNumbering), c.next) << c.name;
}

}  // namespace
}  // namespace kx::rar
