// Archives for the old codings, checked through our reader and the peers.
#include "tests/rarcodec/old_coding_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "outside/rar/codec/unpack.h"
#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_reader.h"
#include "tests/support/run_program.h"

namespace kx::rar::codec::test {
namespace {

// The archive's headers and the look at the extracted files both take their names from here, so
// the two agree.
std::string FileName(std::size_t i) {
    return "F" + std::to_string(i) + ".BIN";
}

// Collects what the reader extracts, in however many calls it comes. Write always returns true, so
// the sink itself gives no reason to stop.
class BytesSink : public ByteSink {
  public:
    bool Write(const uint8_t* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    Bytes bytes;
};

}  // namespace

// Lays the archive out as signature, main header, a header with its data area for each file, and
// end header. The packed bytes are taken as they are; the caller must name the `unpVer` they were
// coded for.
Bytes OldCodingArchive(const std::vector<PackedFile>& files, unsigned unpVer, bool solid) {
    Bytes out(Signature.begin(), Signature.end());
    MainHeader main;
    main.flags = solid ? MainFlag::Solid : 0;
    Bytes h = EncodeMainHeader(main);
    out.insert(out.end(), h.begin(), h.end());
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileHeader f;
        f.flags = FileFlag::Always;
        // Dictionary field: 1 MB for the 2.0 coding, 64 KB for 1.5.
        f.flags |= unpVer >= 20 ? 0x0080 : 0x0000;
        // The first file has nothing before it to build on and so goes without the flag. Below
        // version 20 only the main header says that the group is solid.
        if (solid && i > 0 && unpVer >= 20)
            f.flags |= FileFlag::Solid;
        f.packSize = files[i].packed.size();
        // Size and checksum are those of the unpacked data, so an extractor can check its result
        // against the header.
        f.unpSize = files[i].data.size();
        f.fileCrc = Crc32(files[i].data);
        // A fixed DOS time keeps the archive the same from run to run: year 1980 + 15, month 6,
        // day 1, hour 12, which is noon on 1 June 1995.
        f.dosTime = (15u << 25) | (6u << 21) | (1u << 16) | (12u << 11);
        f.unpVer = static_cast<uint8_t>(unpVer);
        // Empty files are stored, as the archiver itself keeps them; what our encoders made
        // of them (a data area of padding) goes nowhere.
        f.method = files[i].data.empty() ? MethodStored : 0x33;
        // This has to happen before the header is encoded: the size in it tells a reader where the
        // next header starts, and no data area is written for this file.
        if (files[i].data.empty())
            f.packSize = 0;
        f.attr = DosAttr::Archive;
        std::string name = FileName(i);
        f.rawName.assign(name.begin(), name.end());
        h = EncodeFileHeader(f);
        out.insert(out.end(), h.begin(), h.end());
        if (f.packSize > 0)
            out.insert(out.end(), files[i].packed.begin(), files[i].packed.end());
    }
    h = EncodeEndHeader({});
    out.insert(out.end(), h.begin(), h.end());
    return out;
}

void ExpectOurReaderExtracts(const Bytes& archive, const std::vector<PackedFile>& files) {
    // Each pass opens a reader of its own. In the second pass the last file of a solid group is
    // asked for first, so the reader has to work through the earlier files by itself to get its
    // state.
    for (bool lastAlone : {false, true}) {
        MemorySource source(archive);
        ArchiveReader reader(source);
        ASSERT_EQ(reader.Open(), RarStatus::Ok);
        const auto& items = reader.Info().items;
        // The loop below indexes both lists in step, so a different count ends the check here.
        ASSERT_EQ(items.size(), files.size());
        for (std::size_t i = lastAlone ? files.size() - 1 : 0; i < files.size(); ++i) {
            BytesSink sink;
            EXPECT_EQ(reader.Extract(items[i], sink), RarStatus::Ok)
                << FileName(i) << ": " << reader.Detail();
            EXPECT_TRUE(sink.bytes == files[i].data) << FileName(i);
        }
    }
}

void ExpectPeersExtract(const Bytes& archive, const std::vector<PackedFile>& files,
                        const std::string& name, bool unarToo) {
    namespace fs = std::filesystem;
    // A fixed time zone and locale keep the programs' behaviour from depending on the machine's
    // settings.
    const std::map<std::string, std::optional<std::string>> env = {{"TZ", "UTC"},
                                                                   {"LC_ALL", "C.UTF-8"}};
    kx::test::ScratchDir dir;
    const std::string path = dir / (name + ".rar");
    kx::test::WriteFile(path, std::string(archive.begin(), archive.end()));
    // Our own RAR.EXE from a shell as well: the whole way from the command line.
    const std::string ours = kx::test::BuildDir() + "/pc/KOLLIX/RAR.EXE";
    // Set by the outside programs alone; our RAR.EXE does not count as a second opinion.
    bool anyPeer = false;
    for (const std::string peer : {"unrar", "7z", "unar", "RAR.EXE"}) {
        const std::string tool = peer == "RAR.EXE" ? ours : kx::test::FindTool(peer);
        // An empty path means the tool was not found. The path of our own program is never empty,
        // so it is run in every case.
        if (tool.empty() || (peer == "unar" && !unarToo))
            continue;
        anyPeer = anyPeer || peer != "RAR.EXE";
        SCOPED_TRACE(peer);
        const std::string target = dir / peer;
        fs::create_directory(target);
        // These are the arguments for unrar, where the closing slash marks the last one as a
        // folder. 7z wants the folder joined to -o, and unar needs -D so that it adds no folder of
        // its own. RAR.EXE is given no target and relies on being run inside `target`.
        std::vector<std::string> args = {"x", "-y", path, target + "/"};
        if (peer == "7z")
            args = {"x", "-y", "-o" + target, path};
        else if (peer == "unar")
            args = {"-q", "-f", "-D", "-o", target, path};
        else if (peer == "RAR.EXE")
            args = {"x", path};
        auto run = kx::test::RunProgram(tool, args, env, true, 120, target);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::string text = kx::test::ReadFile(target + "/" + FileName(i));
            Bytes got(text.begin(), text.end());
            EXPECT_TRUE(got == files[i].data) << FileName(i) << ": " << got.size() << " bytes, "
                                              << files[i].data.size() << " expected";
        }
    }
    // The skip comes after the loop, so RAR.EXE has been checked by then. It leaves only this
    // function; the calling test goes on with its next statement.
    if (!anyPeer)
        GTEST_SKIP() << "none of unrar, 7z and unar is installed";
}

// The bare decoder goes first: a failure there lies in the coding, not in the archive around it,
// and the ASSERTs then leave out the archive checks. They return from this function only, so a
// caller's loop still reaches its next case.
void ExpectEveryWayExtracts(const std::vector<PackedFile>& files, unsigned unpVer, bool solid,
                            const std::string& name, bool unarToo) {
    // One unpacker serves the whole list, since a solid file needs the state the file before it
    // left. Without `solid` each call asks for a fresh start.
    Unpacker unpacker;
    for (std::size_t i = 0; i < files.size(); ++i) {
        BytesInput in(files[i].packed, 777);
        BytesOutput out;
        CodecResult r = unpacker.Unpack(unpVer, solid && i > 0, files[i].data.size(), in, out);
        ASSERT_TRUE(r.ok()) << FileName(i) << ": " << r.message;
        ASSERT_TRUE(out.bytes == files[i].data) << FileName(i);
    }
    Bytes archive = OldCodingArchive(files, unpVer, solid);
    ExpectOurReaderExtracts(archive, files);
    ExpectPeersExtract(archive, files, name, unarToo);
}

// `packed` must be the data area of a file on its own, not a later one of a solid group, because
// each try decodes it with a new unpacker. It must also hold at least three bytes, as the last cut
// is taken from its size.
void ExpectDamageNoticed(unsigned unpVer, const Bytes& packed, const Bytes& data) {
    auto decode = [&](const Bytes& area, Bytes& out) {
        Unpacker unpacker;
        BytesInput in(area);
        BytesOutput sink;
        CodecResult r = unpacker.Unpack(unpVer, false, data.size(), in, sink);
        out = std::move(sink.bytes);
        return r;
    };
    Bytes out;
    // The last cut takes the last byte of data; two bytes of padding follow it.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, packed.size() / 2, packed.size() - 3}) {
        Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(decode(part, out).status, CodecStatus::Truncated) << "cut at " << cut;
        EXPECT_LE(out.size(), data.size());
    }
    unsigned noticed = 0, tries = 0;
    // At most 60 places are tried: 30000 bytes give a step of 501 and 60 flips. `tries` is counted
    // along because a short area gives fewer, and the floor below follows it.
    for (std::size_t at = 0; at < packed.size(); at += packed.size() / 60 + 1, ++tries) {
        Bytes bad = packed;
        bad[at] ^= 0x24;
        CodecResult r = decode(bad, out);
        EXPECT_LE(out.size(), data.size()) << at;
        if (!r.ok() || out != data)
            ++noticed;
    }
    // A flip can land in the last byte's padding.
    EXPECT_GE(noticed, tries - 1);
}

void ExpectNoiseStaysInBounds(unsigned unpVer) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        // The lengths run from 0 for the first seed up to 2587 for seed 199, in steps of 13, so
        // empty and very short inputs are among them.
        Bytes noise = RandomSample(seed * 13 % 3000, seed);
        Unpacker unpacker;
        // The unpacker lives across both passes, so the solid one starts from whatever state the
        // noise left behind.
        for (bool solid : {false, true}) {
            BytesInput in(noise);
            BytesOutput out;
            // The status is ignored on purpose: noise may fail or happen to decode, and just the
            // amount of output is bounded.
            unpacker.Unpack(unpVer, solid, 70000, in, out);
            EXPECT_LE(out.bytes.size(), 70000u);
        }
    }
}

}  // namespace kx::rar::codec::test
