// 8.3 validity, alias bases, name tables and DOS wildcard matching, as tables of cases.
#include "platform/dos/short_name.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/dos/dos_error.h"
#include "platform/dos/name_table.h"

namespace kx {
namespace {

// PlainShortName gives the upper-case CP437 form of a host name that already fits 8.3, or no
// value. "page.html" fails by its four-letter extension, ".bashrc" by having nothing before the
// dot, and "a.b.c" by its second dot.
TEST(ShortName, PlainNamesAndNamesThatNeedAnAlias) {
    struct Case {
        const char* host;
        const char* plain;  // nullptr: needs an alias
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"A", "A"},
        {"x.c", "X.C"},
        {"M\xC3\xBCller.txt",
         "M\x9A"
         "LLER.TXT"},  // ü is in CP437
        {"$dollar!.{}", "$DOLLAR!.{}"},
        {"verylongname.txt", nullptr},
        {"page.html", nullptr},
        {"a.b.c", nullptr},
        {".bashrc", nullptr},
        {"name.", nullptr},
        {"a b.txt", nullptr},
        {"a+b.txt", nullptr},
        {"semi;colon", nullptr},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", nullptr},  // not in CP437
        {"bad\xFF.txt", nullptr},                   // not UTF-8
        {"con.txt", nullptr},                       // a device would shadow it
        {"nul", nullptr},
    };
    for (const Case& c : cases) {
        auto plain = PlainShortName(c.host);
        if (c.plain) {
            EXPECT_EQ(plain.value_or("<alias>"), c.plain) << c.host;
        } else {
            // The message is evaluated only when the check fails, which is when plain holds a
            // value, so it may be dereferenced here.
            EXPECT_FALSE(plain.has_value()) << c.host << " gave " << *plain;
        }
    }
}

TEST(ShortName, AliasesAreLettersOfTheNameAndAHashOfIt) {
    // Up to two usable characters are kept: dots before the last one are dropped, so "a.b.c" gives
    // AB, and characters DOS cannot take become underscores, so "a+b,c=d" gives A_. The dot that
    // opens ".bashrc" starts no extension, and "html" is cut to HTM.
    struct Case {
        const char* host;
        const char* letters;  // before the "~"
        const char* ext;      // after the dot, "" for none
    } cases[] = {
        {"verylongname.txt", "VE", ".TXT"},
        {".bashrc", "BA", ""},
        {"archive.tar.gz", "AR", ".GZ"},
        {"a.b.c", "AB", ".C"},
        {"my file.html", "MY", ".HTM"},
        {"a+b,c=d.txt", "A_", ".TXT"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__", ".TXT"},
        {"  ", "_", ""},
        {"con.txt", "CO", ".TXT"},
    };
    for (const Case& c : cases) {
        std::string alias = AliasName(c.host);
        std::string letters = c.letters;
        // For "verylongname.txt" the first three characters must be "VE~", the next AliasHashChars
        // are the hash and the rest is ".TXT". A wrong prefix ends the test, because the later
        // cuts are counted from it.
        ASSERT_EQ(alias.substr(0, letters.size() + 1), letters + "~") << c.host;
        std::string hash = alias.substr(letters.size() + 1, AliasHashChars);
        EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos)
            << alias;
        EXPECT_EQ(alias.substr(letters.size() + 1 + AliasHashChars), c.ext) << c.host;
        // An alias has to be a valid DOS name itself, with no wildcards, or programs could not
        // open the file by it.
        EXPECT_TRUE(NormalizeDosName(alias, false)) << alias;
        EXPECT_EQ(AliasName(c.host), alias) << "the same name gives the same alias";
        EXPECT_NE(AliasName(c.host, 1), alias) << "a later round is another alias";
    }
    // Names that differ only in case differ in their aliases.
    EXPECT_NE(AliasName("xt_dscp.h.orig"), AliasName("xt_DSCP.h.orig"));
}

// Two host names whose first-round aliases are the same, found by trying (the hash space is
// large, so a few thousand tries find a pair).
std::pair<std::string, std::string> CollidingNames() {
    // Maps an alias to the first name that gave it. emplace leaves an existing entry alone, so on
    // a clash the iterator still holds the earlier name and the pair is two different names. The
    // loop has no limit of its own; it ends because there are only so many 8.3 aliases and the
    // names do not run out.
    std::map<std::string, std::string> seen;
    for (int i = 0;; ++i) {
        std::string name = "longname-" + std::to_string(i) + ".txt";
        auto [it, fresh] = seen.emplace(AliasName(name), name);
        if (!fresh)
            return {it->second, name};
    }
}

TEST(NameTable, AnAliasDependsOnTheNameAloneNotOnItsNeighbours) {
    NameTable alone({"Long Name One.txt"});
    NameTable crowded({"Long Name Two.txt", "LongNameZ.txt", "Long Name One.txt", "other"});
    NameTable shuffled({"other", "Long Name One.txt", "LongNameZ.txt"});
    // FindHost returns a pointer to the entry, null when the name is absent, so these direct uses
    // rely on the name having been put in.
    std::string one = alone.FindHost("Long Name One.txt")->shortName;
    EXPECT_EQ(one, AliasName("Long Name One.txt"));
    for (const NameTable* t : {&crowded, &shuffled}) {
        EXPECT_EQ(t->FindHost("Long Name One.txt")->shortName, one);
        EXPECT_EQ(t->FindShort(one)->hostName, "Long Name One.txt");
        EXPECT_EQ(t->FindShort("OTHER")->hostName, "other");
        EXPECT_EQ(t->FindHost("LongNameZ.txt")->shortName, AliasName("LongNameZ.txt"));
    }
    // Entries come sorted by short name.
    const auto& entries = crowded.Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Strictly less also proves that no two entries share a short name.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].shortName, entries[i].shortName);
}

TEST(NameTable, InAClashTheOlderFileKeepsItsNameAndOnlyTheClashingNamesMove) {
    auto [a, b] = CollidingNames();
    // A smaller number means an older file, so b was there before a although a comes first in the
    // list given to the table.
    std::map<std::string, int64_t> born = {{a, 2}, {b, 1}, {"unrelated long name.txt", 3}};
    // The count check keeps the lookup from adding unknown names to the map, which operator[]
    // would do.
    auto age = [&](const std::string& n) { return born.count(n) ? born[n] : 0; };
    NameTable t({a, b, "unrelated long name.txt"}, age);
    EXPECT_EQ(t.FindHost(b)->shortName, AliasName(b)) << "b is older";
    EXPECT_EQ(t.FindHost(a)->shortName, AliasName(a, 1));
    EXPECT_EQ(t.FindHost("unrelated long name.txt")->shortName,
              AliasName("unrelated long name.txt"));
    // Both sides of a clash are marked, including b, which kept its first-round alias: its name
    // too was settled by comparing it with a neighbour.
    EXPECT_TRUE(t.FindHost(a)->dependent && t.FindHost(b)->dependent);
    EXPECT_FALSE(t.FindHost("unrelated long name.txt")->dependent);
    // A newcomer is the youngest: it takes the next free round, the others stay.
    NameTable one({b}, age);
    EXPECT_EQ(one.ShortNameFor(a), AliasName(a, 1));
    EXPECT_FALSE(one.Insert(a, 0)) << "a clash is worked out by reading the folder again";
}

TEST(NameTable, RealNamesAreNeverTakenByAliases) {
    // A host file already called like another's alias keeps its name; the alias moves on.
    std::string taken = AliasName("longname1.txt");
    // The second file's real name is spelled exactly like the first file's alias. It is valid 8.3
    // as it stands, so it keeps that name, and "longname1.txt" goes to round 1.
    NameTable t({"longname1.txt", taken});
    EXPECT_EQ(t.FindHost(taken)->shortName, taken);
    EXPECT_EQ(t.FindHost("longname1.txt")->shortName, AliasName("longname1.txt", 1));
    EXPECT_EQ(t.ShortNameFor("fresh.txt"), "FRESH.TXT");
    EXPECT_EQ(t.ShortNameFor("fresh long name.txt"), AliasName("fresh long name.txt"));
}

TEST(NameTable, NamesDifferingOnlyInCaseAreAllReachable) {
    std::map<std::string, int64_t> born = {{"readme.txt", 1}, {"README.TXT", 2}, {"ReadMe.txt", 3}};
    // The list order differs from the ages, so the plain name must go by age and not by position.
    NameTable t({"README.TXT", "ReadMe.txt", "readme.txt"},
                [&](const std::string& n) { return born[n]; });
    // The oldest keeps the plain name, the others get their own aliases.
    EXPECT_EQ(t.FindShort("README.TXT")->hostName, "readme.txt");
    // "README.TXT" would fit 8.3 unchanged, but the older "readme.txt" holds that short name, so
    // even this one needs an alias.
    EXPECT_EQ(t.FindHost("README.TXT")->shortName, AliasName("README.TXT"));
    EXPECT_EQ(t.FindHost("ReadMe.txt")->shortName, AliasName("ReadMe.txt"));
    // ShortNameFor only works out the name a new file would get; the table still has three entries
    // afterwards.
    EXPECT_EQ(t.ShortNameFor("readme.TXT"), AliasName("readme.TXT"));
    EXPECT_EQ(t.Entries().size(), 3u);
}

TEST(NameTable, FollowsOwnChangesUnlessANameIsInAClash) {
    // The last two names are case twins, so this table starts with a clash in it.
    NameTable t({"keep.txt", "Long Name.txt", "a.txt", "A.TXT"});
    EXPECT_TRUE(t.Insert("new long name.txt", 0));
    EXPECT_EQ(t.FindShort(AliasName("new long name.txt"))->hostName, "new long name.txt");
    EXPECT_TRUE(t.Insert("NEW.TXT", 0));
    EXPECT_FALSE(t.Insert("new.txt", 0)) << "a case twin of an existing name";
    EXPECT_TRUE(t.Erase("Long Name.txt"));
    EXPECT_EQ(t.FindHost("Long Name.txt"), nullptr);
    // With "a.txt" gone, "A.TXT" could take the plain name. Erase refuses instead of renaming the
    // twin, and the caller has to read the folder again.
    EXPECT_FALSE(t.Erase("a.txt")) << "its twin's name may change";
    EXPECT_EQ(t.FindShort("KEEP.TXT")->hostName, "keep.txt");
}

// Names put in and taken out one at a time land where a table read afresh has them, and each
// is found both ways.
TEST(NameTable, OwnChangesLeaveTheTableAsReadingItAfresh) {
    std::set<std::string> names;
    NameTable t;
    // 7919 and 1000 share no factor, so the 300 numbers are all different and no case twins arise.
    // The first names are "P0.TXT", "Protokoll 919.txt", "Protokoll 838.TXT" and "P757.txt", a mix
    // of plain names and names that need an alias.
    for (int i = 0; i < 300; ++i) {
        std::string name = (i % 3 ? "Protokoll " : "P") + std::to_string((i * 7919) % 1000) +
                           (i % 2 ? ".txt" : ".TXT");
        ASSERT_TRUE(t.Insert(name, 0)) << name;
        names.insert(name);
        // Every fourth step takes out the middle name in sorted order, so removals fall between
        // insertions: 75 of the 300 names go and 225 stay.
        if (i % 4 == 3) {
            const std::string gone = *std::next(names.begin(), static_cast<long>(names.size() / 2));
            ASSERT_TRUE(t.Erase(gone)) << gone;
            names.erase(gone);
        }
    }
    NameTable fresh(std::vector<std::string>(names.begin(), names.end()));
    ASSERT_EQ(t.Entries().size(), fresh.Entries().size());
    // Comparing by index checks the order as well as the contents, so an insertion at the wrong
    // place fails here.
    for (std::size_t i = 0; i < fresh.Entries().size(); ++i) {
        EXPECT_EQ(t.Entries()[i].shortName, fresh.Entries()[i].shortName);
        EXPECT_EQ(t.Entries()[i].hostName, fresh.Entries()[i].hostName);
    }
    for (const std::string& name : names) {
        const NameEntry* e = t.FindHost(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->hostName, name);
        // Compares addresses, not texts: both lookups must lead to the same entry. The table is
        // not changed in this loop, so the pointers stay good.
        EXPECT_EQ(t.FindShort(e->shortName), e) << name;
    }
}

TEST(Wildcards, MatchAsDosDoes) {
    // The cases follow from comparing eight name and three extension positions, short parts filled
    // with blanks. "*.TX?" takes README.TX because '?' accepts the blank. "A?C" fails on AC
    // because '?' uses up the C and the pattern's own C then meets a blank.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},  // names without extension too
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},  // "*" alone: no extension
        {"*.", "MAKEFILE", true},
        {"*.", "README.TXT", false},
        {"*.TXT", "readme.txt", true},
        {"*.TX", "README.TXT", false},
        {"*.TX?", "README.TXT", true},
        {"*.TX?", "README.TX", true},  // '?' also stands for nothing at the end
        {"READ????.*", "READ.ME", true},
        {"R?ADME.TXT", "README.TXT", true},
        {"R?.TXT", "R.TXT", true},
        {"?.TXT", "AB.TXT", false},
        {"A?C", "AC", false},           // but not in the middle
        {"A*B.TXT", "AXYZ.TXT", true},  // what follows '*' in a part is ignored
        {"K*", "KOLLIX", true},
        {"K*.EXE", "KOLLIX.COM", false},
        {"????????.???", "ANYTHING.EXT", true},
        {"LO~*.*", "LO~3K9QZ.TXT", true},
        {"\x81*",
         "\x9A"
         "BER",
         true},  // ü matches Ü
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
    // The dot entries of a folder must match "*.*" but not a pattern with an extension, so their
    // dots cannot be read as the separator before one.
    EXPECT_TRUE(FcbMatch(ToFcbPattern("*.*"), ToFcbName("..")));
    EXPECT_FALSE(FcbMatch(ToFcbPattern("*.TXT"), ToFcbName(".")));
}

TEST(DosName, CutToEightThreeAsDosDoes) {
    EXPECT_EQ(NormalizeDosName("LongFileName.Text", false), "LONGFILE.TEX");
    // Cuts at the same places as NormalizeDosName but keeps the caller's case, as is wanted when a
    // new host file is named.
    EXPECT_EQ(CutDosName("LongFileName.Text", false), "LongFile.Tex");
    EXPECT_EQ(NormalizeDosName("kollix.cnf  ", false), "KOLLIX.CNF");
    EXPECT_EQ(NormalizeDosName("*.TXT", true), "*.TXT");
    // The second argument permits wildcards: the same text is accepted with true and refused with
    // false.
    EXPECT_FALSE(NormalizeDosName("*.TXT", false));
    EXPECT_FALSE(NormalizeDosName("A.B.C", false));
    EXPECT_FALSE(NormalizeDosName("A<B", false));
    EXPECT_FALSE(NormalizeDosName("...", false));
    EXPECT_FALSE(NormalizeDosName(".X", false));
}

TEST(DosErrors, ErrnoMapsToDosCodes) {
    // The missing code is used for ENOENT, where errno does not tell an absent file from an absent
    // folder. The other rows pass 2 and still get their own codes, as ENOTDIR gives 3.
    struct Case {
        int err;
        DosError missing;
        DosError dos;
    } cases[] = {
        {ENOENT, DosFileNotFound, 2},
        {ENOENT, DosPathNotFound, 3},
        {ENOTDIR, 2, 3},
        {EACCES, 2, 5},
        {EPERM, 2, 5},
        {EMFILE, 2, 4},
        {EEXIST, 2, 80},
        {ENOTEMPTY, 2, 5},
        {EROFS, 2, 19},
        {EXDEV, 2, 17},
        {EBADF, 2, 6},
        {EIO, 2, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosErrorFromErrno(c.err, c.missing), c.dos) << "errno " << c.err;
    }
}

}  // namespace
}  // namespace kx
