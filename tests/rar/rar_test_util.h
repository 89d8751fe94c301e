// Small archive builders shared by the container tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/rar/rar_reader.h"
#include "outside/rar/rar_writer.h"

namespace kx::rar::test {

struct TestFile {
    std::string name;
    Bytes data;
    bool directory = false;
    uint32_t dosTime = 0;
    uint32_t attr = DosAttr::Archive;
    Bytes comment;
};

Bytes ToBytes(std::string_view text);
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);
// Deterministic content that does not repeat within a few hundred bytes.
Bytes Pattern(std::size_t size, uint8_t seed);

// Writes `files` in order through ArchiveWriter; aborts the test on a writer error.
Bytes BuildArchive(const std::vector<TestFile>& files, const ArchiveOptions& options = {});

// The standard test set: a subdirectory tree, an empty file, long mixed-case names with
// umlauts, a file comment.
std::vector<TestFile> SampleFiles();

// Re-seals a header after a test changed its bytes (so that only the intended fault shows).
void Reseal(Bytes& archive, std::size_t headerOffset);

}  // namespace kx::rar::test
