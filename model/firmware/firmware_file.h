#pragma once
// FirmwareFile, the caller's record of one firmware image file, and the two steps of an
// update that look at files only: checking a file's version against the controller and
// finding the files in a folder that fit it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/firmware/firmware_image.h"
#include "model/firmware/firmware_section_flags.h"
#include "model/firmware/firmware_target.h"

namespace model {

// The path field of the record holds 80 characters and a zero byte.
inline constexpr size_t FIRMWARE_PATH_SIZE = 81;
inline constexpr size_t FIRMWARE_PATH_MAX = FIRMWARE_PATH_SIZE - 1;
inline constexpr int32_t NO_FLASH_HANDLE = -1;
// A transfer block: its 43-byte head, up to one data block and a spare byte.
inline constexpr size_t TRANSFER_HEAD_SIZE = 43;
inline constexpr size_t TRANSFER_BUFFER_SIZE = FIRMWARE_BLOCK_SIZE + TRANSFER_HEAD_SIZE + 1;

// Where one section of the image goes in the controller's flash; made when the file is opened.
struct PlannedSection {
    enum class Role : uint8_t {
        Regular,      // in file order at the next offset of its area
        AtMainEnd,    // moved to the end of the main area, written after the header
        SecondStore,  // written to the second store after the download
    };
    size_t section = 0;  // index into FirmwareFile::sections
    Role role = Role::Regular;
    uint8_t area = 1;     // 1 main, 2 second
    uint32_t offset = 0;  // in its area
    // The bytes to write (head, then data from the header length on): the file's section,
    // or its compacted form for the parts section.
    std::vector<uint8_t> bytes;
    uint32_t headerLength = 0;
};

struct FirmwareFile {
    // Sets the path and the bare file name; false (nothing changed) for an empty path or one
    // longer than the record holds.
    [[nodiscard]] bool SetPath(std::string_view path);
    const std::string& Path() const { return path; }
    const std::string& Name() const { return name; }

    std::string path;
    std::string name;
    FirmwareHeader header;  // kept by CheckFirmwareFile, read again by OpenFirmwareFile

    // Set once OpenFirmwareFile succeeded; the rest is filled while it runs.
    bool open = false;
    std::vector<uint8_t> image;
    std::vector<FirmwareSection> sections;
    std::vector<uint8_t> transfer;  // TRANSFER_BUFFER_SIZE bytes
    int32_t flashHandle = NO_FLASH_HANDLE;
    uint32_t mainAreaSize = 0;
    uint32_t secondAreaSize = 0;
    SectionFlags flags{};
    // The section the controller keeps: its head and data as read back, and where it goes.
    bool hasKept = false;
    std::array<uint8_t, SECTION_HEAD_SIZE> keptHead{};
    std::vector<uint8_t> keptData;
    uint32_t keptHeaderLength = 0;
    uint32_t keptOffset = 0;
    std::vector<PlannedSection> plan;
    // The end of the main area's regular part: below the sections moved to its end.
    uint32_t mainAreaEnd = 0;
    // Set when the download already ran while the file was opened (the older builds).
    bool downloaded = false;
    // Why OpenFirmwareFile refused the image's contents: the file name and the reason;
    // empty when it did not.
    std::string refusal;
};

// The version rules: whether an image of version word `version` may go to the controller.
// `minimum` and `maximum` are 0 when not given; they limit files of board-selected
// controllers.
bool FirmwareVersionAccepted(const FirmwareTarget& target, uint32_t version, uint32_t minimum, uint32_t maximum);

// Reads the file's 52-byte header (ABS_FILE_OPEN when the file cannot be opened or is
// shorter) and applies the version rules (ABS_BAD_FIRMWARE_VERSION); on acceptance the header
// is kept in the record, on refusal the record's refusal names the file and why.
[[nodiscard]] ctrlaccess::ResultCode CheckFirmwareFile(const FirmwareTarget& target, FirmwareFile& file,
                                                       uint32_t minimum, uint32_t maximum);

// The search pattern the controller's files carry: by family or type when the board does
// not say, else the board's file stem, with ".*".
std::string DefaultFirmwarePattern(const FirmwareTarget& target);

// Fills `files` with the files of `folder` matching `pattern` (or the controller's default
// pattern when empty; '*' and '?' wildcards, letters in either case) whose version the
// controller accepts, in name order, at most `count` (and the room in `files`); `count`
// becomes the number found. Entry 0 first receives the search path itself. With a count of
// 0 nothing is written. ABS_INVALID_PARAMETER when the search path does not fit the path
// field; matching files whose path would not fit are passed over. A folder that cannot be
// read holds no files. `passedOver`, when given, receives the refusal of each matching file
// passed over for its contents (it cannot be opened, is too short, or has a version the
// controller does not take).
[[nodiscard]] ctrlaccess::ResultCode FindFirmwareFiles(const FirmwareTarget& target, std::string_view folder,
                                                       std::string_view pattern, std::span<FirmwareFile> files,
                                                       int32_t& count, std::vector<std::string>* passedOver = nullptr);

// True when `name` matches the wildcard pattern.
bool FirmwareNameMatches(std::string_view pattern, std::string_view name);

// Reads a whole image file of at most FIRMWARE_IMAGE_LIMIT bytes: ABS_FILE_OPEN when it
// cannot be opened, ABS_FILE_IO when it cannot be read or is larger.
[[nodiscard]] ctrlaccess::ResultCode ReadFirmwareImage(const std::string& path, std::vector<uint8_t>& image,
                                                       std::string* why = nullptr);
// Why an image shorter than its header is refused.
std::string ShortHeaderText();

}  // namespace model
