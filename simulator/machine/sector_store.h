#pragma once
// Sectors of the simulated drives, kept in sparse files in the machine directory: one file
// a base drive (the logical, RAID-1 or array drive host drives lie on), in
// "sectors/c<controller>-d<drive>.img", so that the host drives of a split drive share the
// file at their start offsets. Sectors never written read as zeros and take no disk space.
//
// Callers hold the machine's file lock (every driver call does), so several processes see
// one consistent set of sectors.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace sim {

inline constexpr uint32_t SectorBytes = 512;
inline constexpr const char* SectorDirectoryName = "sectors";

// The file of one base drive in the machine directory `root`.
std::filesystem::path SectorFile(const std::filesystem::path& root, int controller, int drive);

// Reads `out.size() / 512` sectors from `first`; beyond the file's end they are zeros.
bool ReadSectors(const std::filesystem::path& file, uint64_t first, std::span<uint8_t> out,
                 std::string* error = nullptr);

// Writes `in.size() / 512` sectors from `first`, creating the file (mode 0600) when missing.
bool WriteSectors(const std::filesystem::path& file, uint64_t first, std::span<const uint8_t> in,
                  std::string* error = nullptr);

// Removes every sector file of the machine directory (a new machine starts with blank drives).
void RemoveSectorFiles(const std::filesystem::path& root);

}  // namespace sim
