// 8.3 validity, alias bases, name tables and DOS wildcard matching, as tables of cases.
#include "platform/dos/short_name.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "platform/dos/name_table.h"

namespace kx {
namespace {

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
            EXPECT_FALSE(plain.has_value()) << c.host << " gave " << *plain;
        }
    }
}

TEST(ShortName, AliasesFollowTheNumericTailScheme) {
    struct Case {
        const char* host;
        int n;
        const char* alias;
    } cases[] = {
        {"verylongname.txt", 1, "VERYLO~1.TXT"},
        {"verylongname.txt", 10, "VERYL~10.TXT"},
        {".bashrc", 1, "BASHRC~1"},
        {"archive.tar.gz", 1, "ARCHIV~1.GZ"},
        {"a.b.c", 1, "AB~1.C"},
        {"my file.html", 1, "MYFILE~1.HTM"},
        {"a+b,c=d.txt", 1, "A_B_C_~1.TXT"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", 1, "__~1.TXT"},
        {"  ", 1, "_~1"},
        {"con.txt", 1, "CON~1.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AliasName(MakeAliasBasis(c.host), c.n), c.alias) << c.host;
    }
}

TEST(NameTable, NumbersAliasesInSortedOrderWhateverTheListingOrder) {
    NameTable forward({"longname1.txt", "longname2.txt", "other"});
    NameTable backward({"other", "longname2.txt", "longname1.txt"});
    for (const NameTable* t : {&forward, &backward}) {
        ASSERT_NE(t->FindHost("longname1.txt"), nullptr);
        EXPECT_EQ(t->FindHost("longname1.txt")->shortName, "LONGNA~1.TXT");
        EXPECT_EQ(t->FindHost("longname2.txt")->shortName, "LONGNA~2.TXT");
        EXPECT_EQ(t->FindShort("OTHER")->hostName, "other");
    }
    // Entries come sorted by short name.
    ASSERT_EQ(forward.Entries().size(), 3u);
    EXPECT_EQ(forward.Entries()[0].shortName, "LONGNA~1.TXT");
    EXPECT_EQ(forward.Entries()[2].shortName, "OTHER");
}

TEST(NameTable, RealNamesAreNeverTakenByAliases) {
    // A host file already called LONGNA~1.TXT keeps its name; the alias moves on.
    NameTable t({"longname1.txt", "LONGNA~1.TXT"});
    EXPECT_EQ(t.FindHost("LONGNA~1.TXT")->shortName, "LONGNA~1.TXT");
    EXPECT_EQ(t.FindHost("longname1.txt")->shortName, "LONGNA~2.TXT");
    EXPECT_EQ(t.ShortNameFor("longname-new.txt"), "LONGNA~3.TXT");
    EXPECT_EQ(t.ShortNameFor("fresh.txt"), "FRESH.TXT");
}

TEST(NameTable, NamesDifferingOnlyInCase) {
    NameTable t({"readme.txt", "README.TXT", "ReadMe.txt"});
    // Sorted: "README.TXT" < "ReadMe.txt" < "readme.txt".
    EXPECT_EQ(t.FindShort("README.TXT")->hostName, "README.TXT");
    EXPECT_EQ(t.FindShort("README~1.TXT")->hostName, "ReadMe.txt");
    EXPECT_EQ(t.FindShort("README~2.TXT")->hostName, "readme.txt");
    EXPECT_EQ(t.ShortNameFor("readme.TXT"), "README~3.TXT");
}

TEST(Wildcards, MatchAsDosDoes) {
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
        {"LONGFI~1.*", "LONGFI~1.TXT", true},
        {"\x81*",
         "\x9A"
         "BER",
         true},  // ü matches Ü
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
    EXPECT_TRUE(FcbMatch(ToFcbPattern("*.*"), ToFcbName("..")));
    EXPECT_FALSE(FcbMatch(ToFcbPattern("*.TXT"), ToFcbName(".")));
}

TEST(DosName, CutToEightThreeAsDosDoes) {
    EXPECT_EQ(NormalizeDosName("LongFileName.Text", false), "LONGFILE.TEX");
    EXPECT_EQ(CutDosName("LongFileName.Text", false), "LongFile.Tex");
    EXPECT_EQ(NormalizeDosName("kollix.cnf  ", false), "KOLLIX.CNF");
    EXPECT_EQ(NormalizeDosName("*.TXT", true), "*.TXT");
    EXPECT_FALSE(NormalizeDosName("*.TXT", false));
    EXPECT_FALSE(NormalizeDosName("A.B.C", false));
    EXPECT_FALSE(NormalizeDosName("A<B", false));
    EXPECT_FALSE(NormalizeDosName("...", false));
    EXPECT_FALSE(NormalizeDosName(".X", false));
}

TEST(DosErrors, ErrnoMapsToDosCodes) {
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
