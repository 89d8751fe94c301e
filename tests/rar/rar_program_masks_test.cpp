// The names on an archiving line: "." and ".." name folders, whose contents are archived.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/rar/rar_program_util.h"

namespace kx::rar::test {
namespace {

TEST(RarNames, DotsNameTheFolderWhoseContentsAreArchived) {
    struct Case {
        const char* line;
        const char* cwd;
        std::vector<std::string> stored;
    } cases[] = {
        {" a C:\\D.RAR .", "WORK", {"A.TXT", "SUB", "SUB\\B.TXT"}},
        {" a C:\\D.RAR SUB\\.", "WORK", {"SUB\\B.TXT"}},
        {" a C:\\D.RAR ..", "WORK\\SUB", {"A.TXT", "SUB", "SUB\\B.TXT"}},
        {" a C:\\D.RAR SUB\\..", "WORK", {"A.TXT", "SUB", "SUB\\B.TXT"}},
        // The archive made inside the folder is not taken into itself.
        {" a D.RAR .", "WORK", {"A.TXT", "SUB", "SUB\\B.TXT"}},
    };
    for (const Case& c : cases) {
        RarPc pc;
        pc.Write("WORK/A.TXT", "a");
        pc.Write("WORK/SUB/B.TXT", "b");
        auto a = pc.Run(c.line, c.cwd);
        ASSERT_EQ(a.exitCode, 0) << c.line << a.out << a.err;
        const std::string archive = std::string(c.line).find("C:\\") != std::string::npos
                                        ? "C:\\D.RAR"
                                        : std::string("C:\\") + c.cwd + "\\D.RAR";
        // The verbose list's name column, between its two rules.
        std::vector<std::string> names;
        std::istringstream listed(pc.Run(" v -c- -std " + archive).out);
        int rules = 0;
        for (std::string row; std::getline(listed, row);) {
            if (row.rfind("-----", 0) == 0)
                ++rules;
            else if (rules == 1)
                names.push_back(row.substr(1, row.find(' ', 1) - 1));
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.stored) << c.line;
    }
}

}  // namespace
}  // namespace kx::rar::test
