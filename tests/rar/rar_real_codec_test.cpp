// The decoders on archives RARLAB's archiver wrote: PPMd, filters, table changes, solid
// groups; sound ones test clean, damaged ones are refused without a crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "outside/rar/rar_reader.h"
#include "tests/support/run_program.h"

namespace kx::rar {
namespace {

// Opens archives stored on disk and runs Test over their entries, each file marked as sound or
// damaged. Sound files must open, walk and test without an error; for the others one failure at
// any of these stages is enough. The last test extracts entries in reverse order to check that a
// solid group can be entered at any file.
struct RealCase {
    const char* file;
    bool sound;  // what unrar t says: every entry tests clean
};

const RealCase RealCases[] = {
    {"test_read_format_rar3_lowdist_reset.rar", true},
    {"test_read_format_rar_compress_best.rar", true},
    {"test_read_format_rar_compress_normal.rar", true},
    {"test_read_format_rar_filter.rar", true},
    {"test_read_format_rar_multi_lzss_blocks.rar", true},
    {"test_read_format_rar_ppmd_lzss_conversion.rar", true},
    {"test_read_format_rar_noeof.rar", true},
    {"test_read_format_rar_invalid1.rar", false},
    {"test_read_format_rar_unbound_staticdata.rar", false},
    {"test_read_format_rar_ppmd_use_after_free.rar", false},
    {"test_read_format_rar_ppmd_use_after_free2.rar", false},
};

TEST(RarRealArchives, EverySoundFileTestsCleanAndDamageIsRefused) {
    for (const RealCase& c : RealCases) {
        SCOPED_TRACE(c.file);
        std::string raw =
            kx::test::ReadFile(std::string(KX_SOURCE_DIR) + "/tests/rar/real/" + c.file);
        // An empty file would make a damaged row pass for the wrong reason: Open would fail, allOk
        // would be false, and no decoder would have run.
        ASSERT_FALSE(raw.empty());
        Bytes bytes(raw.begin(), raw.end());
        MemorySource source(bytes);
        ArchiveReader reader(source);
        RarStatus opened = reader.Open();
        // Open can return Ok although the walk stopped early, so the damage field is needed as
        // well.
        bool allOk = opened == RarStatus::Ok && reader.Info().damage == RarStatus::Ok;
        unsigned files = 0;
        if (opened == RarStatus::Ok) {
            for (const ArchiveItem& item : reader.Info().items) {
                RarStatus status = reader.Test(item);
                if (!item.header.IsDirectory())
                    ++files;
                if (status != RarStatus::Ok)
                    allOk = false;
                if (c.sound) {
                    EXPECT_EQ(status, RarStatus::Ok) << item.name << ": " << reader.Detail();
                }
            }
        }
        if (c.sound) {
            EXPECT_TRUE(allOk);
            EXPECT_GT(files, 0u);
        } else {
            // The row passes if Open failed, the walk was cut short, an entry failed or no file
            // was listed. Which of these occurs is left open.
            EXPECT_FALSE(allOk && files > 0);
        }
    }
}

// Extracting one file of a solid PPMd group alone decodes the ones before it first.
TEST(RarRealArchives, OneFileOfASolidGroupExtractsAlone) {
    std::string raw = kx::test::ReadFile(std::string(KX_SOURCE_DIR) +
                                         "/tests/rar/real/test_read_format_rar_compress_best.rar");
    Bytes bytes(raw.begin(), raw.end());
    MemorySource source(bytes);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    const auto& items = reader.Info().items;
    // Going backwards, each entry lies before the one just extracted, so decoder state left at
    // that point can't simply be carried on.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        NullSink sink;
        EXPECT_EQ(reader.Extract(*it, sink), RarStatus::Ok) << it->name;
        // The sink must receive the requested file alone. Bytes decoded for its predecessors would
        // make the count too large.
        EXPECT_EQ(sink.written, it->header.IsDirectory() ? 0 : it->header.unpSize) << it->name;
    }
}

}  // namespace
}  // namespace kx::rar
