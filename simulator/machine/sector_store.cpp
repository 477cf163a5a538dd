/*
 * Maps a drive to its image file and sector numbers to byte offsets, sector 3 to byte 1536, and
 * hands the bytes to ReadAt and WriteAt.
 */
#include "simulator/machine/sector_store.h"

#include <cstring>

#include "simulator/machine/file_at.h"

namespace sim {

namespace fs = std::filesystem;

fs::path SectorFile(const fs::path& root, int controller, int drive) {
    return root / SectorDirectoryName / ("c" + std::to_string(controller) + "-d" + std::to_string(drive) + ".img");
}

bool ReadSectors(const fs::path& file, uint64_t first, std::span<uint8_t> out, std::string* error) {
    auto n = ReadAt(file, first * SectorBytes, out, error);
    if (!n) return false;
    std::memset(out.data() + *n, 0, out.size() - *n);  // never written: zeros
    return true;
}

bool WriteSectors(const fs::path& file, uint64_t first, std::span<const uint8_t> in, std::string* error) {
    std::error_code ec;
    // On later writes the directory is already there, which is no error; the function's result
    // comes from WriteAt alone.
    fs::create_directories(file.parent_path(), ec);
    return WriteAt(file, first * SectorBytes, in, error);
}

void RemoveSectorFiles(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root / SectorDirectoryName, ec);
}

}  // namespace sim
