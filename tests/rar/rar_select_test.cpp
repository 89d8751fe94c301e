// Entry selection by wildcards and the update rules of a, u, f and m.
#include "outside/rar/rar_select.h"

#include <gtest/gtest.h>

namespace kx::rar {
namespace {

TEST(RarSelect, WildcardsFollowDosOverLongNames) {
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
    EXPECT_TRUE(SelectsEntry(none, "ANY\\THING.TXT"));
    const std::vector<DosPath> bare = {"READ.ME", "*.DOC"};
    EXPECT_TRUE(SelectsEntry(bare, "READ.ME"));
    EXPECT_TRUE(SelectsEntry(bare, "DOCS\\SUB\\READ.ME"));
    EXPECT_TRUE(SelectsEntry(bare, "DOCS\\BRIEF.DOC"));
    EXPECT_FALSE(SelectsEntry(bare, "DOCS\\READ.ME.OLD"));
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
    EXPECT_EQ(ExtractComponents(RarCommand::Extract, plain, "C:\\..\\x\\..\\y"), (Parts{"x", "y"}));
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
        UpdateChoice choice = ChooseUpdates(c.command, s, stored, files);
        EXPECT_EQ(choice.replace, c.replace) << static_cast<int>(c.command);
        EXPECT_EQ(choice.add, c.add) << static_cast<int>(c.command);
    }
    // The same name twice among the files: only the first takes the stored entry's place.
    UpdateChoice twice =
        ChooseUpdates(RarCommand::Add, {}, stored, {{"OLD.TXT", 1}, {"old.txt", 2}});
    EXPECT_EQ(twice.add, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kx::rar
