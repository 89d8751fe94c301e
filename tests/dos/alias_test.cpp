// DOS names of long and case-twin host names stay with their files while the folder changes,
// in this process and in others.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/dos/short_name.h"
#include "tests/dos/dos_fixture.h"

namespace kx::test {
namespace {

using Aliases = std::map<std::string, std::string>;  // host name -> DOS name

class AliasTest : public DosFixture {
  protected:
    Aliases Listing(Dos& d, const std::string& pattern = "C:\\*.*") {
        Aliases out;
        FindData fd;
        for (DosError e = d.FindFirst(pattern, AttrDirectory | AttrHidden, fd); e == DosOk;
             e = d.FindNext(fd)) {
            if (fd.name == "." || fd.name == "..")
                continue;
            EXPECT_TRUE(out.emplace(fd.longName, fd.name).second) << fd.longName << " twice";
        }
        return out;
    }

    // The listing as a PC in another process sees it.
    Aliases ListingElsewhere() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Boot();
            std::string text;
            for (const auto& [host, alias] : Listing(*dos)) text += host + "\n" + alias + "\n";
            (void)!write(fds[1], text.data(), text.size());
            _exit(0);
        }
        close(fds[1]);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        Aliases out;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t a = text.find('\n', pos), b = text.find('\n', a + 1);
            out[text.substr(pos, a - pos)] = text.substr(a + 1, b - a - 1);
            pos = b + 1;
        }
        return out;
    }
};

TEST_F(AliasTest, DeletingByAliasNeverHitsANeighbour) {
    for (const char* f : {"Long Name One.txt", "Long Name Two.txt", "LongNameZ.txt"})
        tree.File("c/" + std::string(f), f);
    Aliases before = Listing(*dos);
    ASSERT_EQ(before.size(), 3u);
    // Two deletions by the names seen first, as a batch file does, the second one from
    // another PC: every alias still names its own file.
    ASSERT_EQ(dos->Delete("C:\\" + before["Long Name One.txt"]), DosOk);
    Boot();
    ASSERT_EQ(dos->Delete("C:\\" + before["Long Name Two.txt"]), DosOk);
    EXPECT_TRUE(std::filesystem::exists(tree / "c/LongNameZ.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree / "c/Long Name One.txt"));
    EXPECT_EQ(Get("C:\\" + before["LongNameZ.txt"]), "LongNameZ.txt");
}

TEST_F(AliasTest, AliasesStayWhileNeighboursComeGoAndAreRenamed) {
    for (const char* f : {"Brief an Oma.txt", "Brief an Opa.txt", "Bericht 2024.doc", "b.txt"})
        tree.File("c/" + std::string(f), f);
    Aliases before = Listing(*dos);
    auto keeps = [&](const Aliases& now, const char* when) {
        for (const char* f : {"Brief an Oma.txt", "Bericht 2024.doc", "b.txt"})
            EXPECT_EQ(now.at(f), before.at(f)) << f << " " << when;
    };
    // Through this PC: a neighbour created, one renamed, one deleted.
    ASSERT_EQ(dos->CreateLong("C:\\", "Brief an Oma (Kopie).txt").error, DosOk);
    ASSERT_EQ(dos->Rename("C:\\" + before["Brief an Opa.txt"], "C:\\OPA.TXT"), DosOk);
    keeps(Listing(*dos), "after own changes");
    // Behind its back: the host adds and removes names.
    tree.File("c/Brief an Oma 2.txt", "x");
    tree.File("c/B.TXT", "twin");
    std::filesystem::remove(tree / "c/OPA.TXT");
    keeps(Listing(*dos), "after the host's changes");
    Boot();
    keeps(Listing(*dos), "in a new PC");
    keeps(ListingElsewhere(), "in another process");
    EXPECT_EQ(ListingElsewhere(), Listing(*dos));
}

TEST_F(AliasTest, TwoThousandNamesWithOnePrefixKeepTheirAliasesWhenHalfAreDeleted) {
    tree.Dir("c/many");
    for (int i = 0; i < 2000; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "c/many/Longname Protokoll %04d.txt", i);
        tree.File(name);
    }
    Aliases before = Listing(*dos, "C:\\MANY\\*.*");
    ASSERT_EQ(before.size(), 2000u);
    std::set<std::string> distinct;
    for (const auto& [host, alias] : before) distinct.insert(alias);
    EXPECT_EQ(distinct.size(), 2000u);
    int n = 0;
    for (const auto& [host, alias] : before) {
        if (n++ % 2 == 0) {
            ASSERT_EQ(dos->Delete("C:\\MANY\\" + alias), DosOk) << host;
        }
    }
    Aliases here = Listing(*dos, "C:\\MANY\\*.*");
    Boot();
    Aliases fresh = Listing(*dos, "C:\\MANY\\*.*");
    ASSERT_EQ(here.size(), 1000u);
    EXPECT_EQ(here, fresh);
    for (const auto& [host, alias] : fresh) EXPECT_EQ(alias, before.at(host)) << host;
}

// A folder filled and thinned out through DOS one file at a time keeps its table in step
// without reading the folder per file; what another program adds meanwhile is still seen a
// moment later.
TEST_F(AliasTest, AFolderFilledAndThinnedThroughDosListsWhatANewPcLists) {
    ASSERT_EQ(dos->MakeDirectory("C:\\FILL"), DosOk);
    for (int i = 0; i < 600; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, i % 2 ? "F%04d.TXT" : "Langer Name %04d.txt", i);
        auto h = i % 2 ? dos->Create(std::string("C:\\FILL\\") + name)
                       : dos->CreateLong("C:\\FILL", name);
        ASSERT_EQ(h.error, DosOk) << name;
        dos->Write(h.value, name);
        dos->Close(h.value);
    }
    int n = 0;
    for (const auto& [host, alias] : Listing(*dos, "C:\\FILL\\*.*")) {
        if (n++ % 3 == 0) {
            ASSERT_EQ(dos->Delete("C:\\FILL\\" + alias), DosOk) << host;
        }
    }
    tree.File("c/FILL/von aussen.txt", "x");
    Aliases here = Listing(*dos, "C:\\FILL\\*.*");
    usleep(100'000);  // past the moment in which a folder's time stamp may not yet tell
    Aliases later = Listing(*dos, "C:\\FILL\\*.*");
    // Asked by host name, as RAR.EXE asks when it stores names.
    for (const auto& [host, alias] : later) {
        EXPECT_EQ(dos->ShortNameOf("C:\\FILL", host).value, alias) << host;
    }
    Boot();
    Aliases fresh = Listing(*dos, "C:\\FILL\\*.*");
    ASSERT_EQ(fresh.size(), 401u);
    EXPECT_EQ(later, fresh);
    for (const auto& [host, alias] : here) EXPECT_EQ(alias, fresh.at(host)) << host;
    for (const auto& [host, alias] : fresh) {
        if (host != "von aussen.txt") {
            EXPECT_EQ(Get("C:\\FILL\\" + alias), host) << alias;
        }
    }
}

TEST_F(AliasTest, NamesDifferingInCaseAreEachSeenOnceAndReachable) {
    for (const char* f : {"A.TXT", "A.txt", "a.txt", "xt_dscp.h", "xt_DSCP.h", "Long Name.TXT"})
        tree.File("c/" + std::string(f), f);
    Aliases all = Listing(*dos);
    ASSERT_EQ(all.size(), 6u);
    for (const auto& [host, alias] : all) {
        EXPECT_EQ(Get("C:\\" + alias), host) << alias;
        EXPECT_EQ(dos->LongName("C:\\" + alias).value, host);
    }
    EXPECT_EQ(Get("C:\\XT_DSCP.H").substr(0, 3), "xt_");
    // Deleting while walking the folder, as DEL *.TXT does: nothing skipped, nothing refused.
    FindData fd;
    int deleted = 0;
    for (DosError e = dos->FindFirst("C:\\*.TXT", 0, fd); e == DosOk; e = dos->FindNext(fd)) {
        EXPECT_EQ(dos->Delete("C:\\" + fd.name), DosOk) << fd.name;
        ++deleted;
    }
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(Listing(*dos).size(), 2u);
}

}  // namespace
}  // namespace kx::test
