// The selection list of a directory: at most 16383 lines, and the heap rule for each line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "raropts/select_files.h"
#include "tests/support/records_pc.h"

namespace kx {
namespace {

TEST(SelectionList, StopsAtTheLimitAndWhenTheHeapRunsShort) {
    test::RecordsPc pc;
    for (int i = 0; i < MaxSelectionLines + 7; ++i)
        std::ofstream(pc.Host("c/WORK/F" + std::to_string(i) + ".DAT"));
    std::filesystem::create_directories(pc.Host("c/WORK/SUB"));
    Dos& dos = pc.kx->Dos_;
    dos.SetCurrentDrive('C');
    ASSERT_EQ(dos.ChangeDirectory("C:\\WORK"), DosOk);

    pc.kx->Pc.Heap() = HeapModel(4'000'000);
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadSelectionLines(*pc.kx, lines));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(MaxSelectionLines));
    EXPECT_EQ(lines.front().size(), 45u);
    EXPECT_EQ(lines.front().find("SUB"), std::string::npos);

    // Room for ten lines above the 1104 bytes that must stay free.
    pc.kx->Pc.Heap() = HeapModel(1104 + 10 * 81);
    lines.clear();
    EXPECT_FALSE(ReadSelectionLines(*pc.kx, lines));
    EXPECT_EQ(lines.size(), 10u);
}

}  // namespace
}  // namespace kx
