// Test helpers: temporary folders, running the real archivers without a shell, reading back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace kx::testing {

// A fresh folder below the build tree, removed again when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Whether an executable of that name lies on PATH.
bool HaveTool(const std::string& name);
// Runs argv[0] found along PATH in cwd; standard output and error go to outputFile (or are
// dropped). Returns the exit status, or -1 when the program could not be started.
int RunTool(const std::filesystem::path& cwd, const std::vector<std::string>& argv,
            const std::string& outputFile = "/dev/null");
// Runs and returns what the program printed.
std::string RunToolOutput(const std::filesystem::path& cwd, const std::vector<std::string>& argv);

void WriteFile(const std::filesystem::path& file, const std::string& bytes);
void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);

// Every entry ReadEntry delivers, in order.
std::vector<ArchiveEntry> ReadAll(ArchiveReader& reader, size_t limit = 10000);

// One archive held in memory under a name, with a reader on it (zone UTC, no daylight, so
// Unix times read as they stand).
struct MemoryArchive {
    MemoryArchive(std::string archiveName, std::vector<uint8_t> bytes, ReaderOptions options = {})
        : name(std::move(archiveName)) {
        fs.Add(name, std::move(bytes));
        reader.Options = options;
        reader.Zone = {0, false};
    }
    bool Open() { return OpenArchive(reader, name); }
    // Opens (failing the test when that fails) and reads every entry.
    std::vector<ArchiveEntry> OpenAndReadAll();

    std::string name;
    MemoryArchiveFileSystem fs;
    ArchiveReader reader{fs};
};

// Packed DOS date/time from its parts (seconds in 2-second steps).
uint32_t Dos(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace kx::testing
