/*
 * Decides which firmware image files suit a controller and reads image files into memory. A search
 * builds a wildcard pattern, collects and sorts the matching names, then puts each candidate
 * through the header check, which reads 52 bytes and applies the version rules. Those rules take
 * one of two paths, depending on whether the board record names its firmware. The check and the
 * search judge neither the sections nor the checksum of an image, so an accepted file can still
 * turn out to be damaged when its contents are parsed.
 */
#include "model/firmware/firmware_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/controller/controller_records.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

std::string TwoDigits(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// As the file list shows it: major, minor and sub-version.
std::string VersionText(const FirmwareHeader& h) {
    // The parts are printed in decimal and the build byte is left out: version word 0x011A0307
    // gives "1.26.03".
    return std::to_string(h.Major()) + "." + TwoDigits(h.Minor()) + "." + TwoDigits(h.SubVersion());
}

}  // namespace

uint32_t FirmwareTarget::BoardU32(size_t at) const { return ctrlaccess::GetU32(board, at); }

uint32_t FirmwareTarget::SelectorU32(const std::array<uint8_t, SELECTOR_RECORD_SIZE>& r, size_t at) {
    return ctrlaccess::GetU32(r, at);
}

std::string_view FirmwareTarget::FileStem() const {
    const auto* begin = reinterpret_cast<const char*>(board.data() + BoardRecord::kStemAt);
    // The search stops one byte before the record's end, so a stem without a zero byte still ends
    // inside the record. The view points into this target's board array and must not outlive it.
    const auto* limit = reinterpret_cast<const char*>(board.data() + BOARD_RECORD_SIZE - 1);
    return std::string_view(begin, static_cast<size_t>(std::find(begin, limit, '\0') - begin));
}

bool FirmwareFile::SetPath(std::string_view text) {
    // Tested before anything is assigned, so a refused path leaves both path and name as they
    // were.
    if (text.empty() || text.size() > FIRMWARE_PATH_MAX) return false;
    path.assign(text);
    const size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// Two separate rule sets: a board that names its firmware is judged by its own version word and
// the caller's bounds and returns early. For other controllers the family, flash size and model
// decide, and minimum and maximum are not looked at.
bool FirmwareVersionAccepted(const FirmwareTarget& target, uint32_t version, uint32_t minimum, uint32_t maximum) {
    // Minor, sub-version and build without the major: 0x01170005 gives 0x170005, that is minor 23.
    // The hexadecimal limits below compare with this value.
    const uint32_t l = version & 0xFFFFFF;
    const uint32_t major = version >> 24;
    const uint32_t minor = (version >> 16) & 0xFF;

    if (target.BoardByte() != BOARD_BYTE_UNSET) {
        const uint32_t f = target.BoardFirmwareWord();
        const uint32_t boardMajor = f >> 24;
        // A board major other than 1 must be met exactly, while board major 1 takes files up to
        // major 2.
        if (boardMajor != 1 && major != boardMajor) return false;
        if (boardMajor == 1 && major > 2) return false;
        if (maximum != 0 && l > (maximum & 0xFFFFFF)) return false;
        if (minimum != 0 && l < (minimum & 0xFFFFFF)) return false;
        // The board's own version is the floor even when the caller gives no minimum; an equal
        // version passes.
        return l >= (f & 0xFFFFFF);
    }

    if (major != 1 && major != 2) return false;
    // Minor 18 to 33 in decimal, both ends included.
    if (minor < 0x12 || minor > 0x21) return false;
    // Flash available to the image: the main area, and from x.23 the extension as well.
    uint64_t available = target.MainAreaSize();
    // The extension counts in units of 1024 bytes, so a word of 512 adds 0x80000. The cast makes
    // the product 64 bits wide. Version 0x170000 itself is still measured against the main area
    // alone.
    if (l > 0x170000) available += static_cast<uint64_t>(target.FlashExtensionWord()) * 1024;
    // With more than 512 KiB available family 36 needs minor 20 or later, and with subtype bit 3
    // set minor 22 or later.
    if (target.family == 36) {
        if (available > 0x80000 && l < 0x140000) return false;
        if ((target.subtype & 0x08) != 0 && l < 0x160000) return false;
    }
    if (target.family == 37) {
        // Family 37 starts at minor 21, and from minor 23 on it also needs more than 512 KiB of
        // available flash.
        if (l < 0x150000) return false;
        if (l > 0x16FFFF && available <= 0x80000) return false;
    }
    // Further floors by firmware family, on top of the family rules above: minor 26 for 3, minor
    // 28 for 5 and 7, minor 23 for 6.
    switch (target.firmwareFamily) {
        case 3:
            if (l < 0x1A0000) return false;
            break;
        case 5:
        case 7:
            if (l < 0x1C0000) return false;
            break;
        case 6:
            if (l <= 0x16FFFF) return false;
            break;
        default: break;
    }
    if (target.BoardModelWord() == 263 && l < 0x1B0000) return false;
    return true;
}

namespace {

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

ResultCode CheckFirmwareFile(const FirmwareTarget& target, FirmwareFile& file, uint32_t minimum, uint32_t maximum) {
    file.refusal.clear();
    auto refuse = [&](ResultCode rc, const std::string& why) {
        file.refusal = file.Name() + ": " + why;
        return rc;
    };
    FilePtr f(std::fopen(file.path.c_str(), "rb"));
    if (!f) return refuse(AbsResult(ABS_FILE_OPEN), std::string("cannot be opened: ") + std::strerror(errno));
    // Read into a local header, so a short or refused file leaves the header already in the record
    // unchanged.
    FirmwareHeader header;
    if (std::fread(header.bytes.data(), 1, header.bytes.size(), f.get()) != header.bytes.size())
        return refuse(AbsResult(ABS_FILE_OPEN), ShortHeaderText());
    if (!FirmwareVersionAccepted(target, header.Version(), minimum, maximum))
        return refuse(AbsResult(ABS_BAD_FIRMWARE_VERSION),
                      "its firmware version " + VersionText(header) + " is not one this controller takes");
    file.header = header;
    return RESULT_OK;
}

std::string ShortHeaderText() {
    return "shorter than a firmware header (" + std::to_string(FIRMWARE_HEADER_SIZE) + " bytes)";
}

// On failure the image may hold the bytes read so far, so callers must go by the result code. The
// reason text is not touched on success or when memory runs out.
ResultCode ReadFirmwareImage(const std::string& path, std::vector<uint8_t>& image, std::string* why) {
    image.clear();
    auto refuse = [&](ResultCode rc, const std::string& text) {
        if (why) *why = text;
        return rc;
    };
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return refuse(AbsResult(ABS_FILE_OPEN), std::string("cannot be opened: ") + std::strerror(errno));
    try {
        std::array<uint8_t, 64 * 1024> chunk;
        for (;;) {
            const size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
            // Tested before the chunk is appended, so the vector never grows past the limit. A
            // file of exactly the limit passes.
            if (image.size() + n > FIRMWARE_IMAGE_LIMIT)
                return refuse(AbsResult(ABS_FILE_IO), "larger than a firmware image can be (" +
                                                          std::to_string(FIRMWARE_IMAGE_LIMIT) + " bytes)");
            image.insert(image.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
            // A short read means either the end of the file or a read error; the ferror test after
            // the loop tells them apart.
            if (n < chunk.size()) break;
        }
    } catch (const std::bad_alloc&) {
        return AbsResult(ABS_NO_MEMORY);
    }
    if (std::ferror(f.get())) return refuse(AbsResult(ABS_FILE_IO), "cannot be read");
    return RESULT_OK;
}

std::string DefaultFirmwarePattern(const FirmwareTarget& target) {
    // The board's stem comes first, then the family, and the type code is asked only for families
    // above 35.
    if (target.BoardByte() != BOARD_BYTE_UNSET) return std::string(target.FileStem()) + ".*";
    if (target.family <= 35) return "TEZ_T4FW.*";
    if (target.typeCode == 253) return "NOX_RXFW.*";
    return "TEZ_RPFW.*";
}

namespace {

// Folds a to z alone, independent of the locale; other bytes must match exactly.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool FirmwareNameMatches(std::string_view pattern, std::string_view name) {
    // Greedy match with one backtrack point: linear in practice, never recursive.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for no characters, and its place is remembered for a later
            // retry.
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. With "A*C" and "abcdc" the C first meets the middle c, fails at the d, and the
            // star then grows to "bcd".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Whatever is left of the pattern here, such as a '?', needs a character the name no longer
    // has.
    return p == pattern.size();
}

ResultCode FindFirmwareFiles(const FirmwareTarget& target, std::string_view folder, std::string_view pattern,
                             std::span<FirmwareFile> files, int32_t& count, std::vector<std::string>* passedOver) {
    // A negative count is treated as 0 before the cast, which would otherwise turn it into a huge
    // size.
    const size_t room = count > 0 ? std::min(static_cast<size_t>(count), files.size()) : 0;
    count = 0;
    if (room == 0) return RESULT_OK;

    std::string base(folder);
    if (base.empty() || base.back() != '/') base += '/';
    const std::string namePattern = pattern.empty() ? DefaultFirmwarePattern(target) : std::string(pattern);
    // If no file is accepted, entry 0 keeps this search path; otherwise the first accepted file
    // replaces it.
    if (!files[0].SetPath(base + namePattern)) return AbsResult(ABS_INVALID_PARAMETER);

    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw. A missing folder ends the loop before its first pass, and
    // an error midway keeps the names collected so far.
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string entryName = it->path().filename().string();
        if (FirmwareNameMatches(namePattern, entryName)) names.push_back(std::move(entryName));
    }
    // Directory order is unspecified, so sorting decides which files are kept when there are more
    // than fit. The order is by byte value: capitals come before small letters.
    std::sort(names.begin(), names.end());

    size_t found = 0;
    for (const std::string& entryName : names) {
        // Files behind this point are not checked, so their refusals do not appear in passedOver
        // either.
        if (found == room) break;
        // A fresh record for each name keeps a refused file's data out of the caller's entries.
        FirmwareFile candidate;
        if (!candidate.SetPath(base + entryName)) continue;
        if (CheckFirmwareFile(target, candidate, 0, 0) != RESULT_OK) {
            if (passedOver) passedOver->push_back(candidate.refusal);
            continue;
        }
        files[found++] = std::move(candidate);
    }
    count = static_cast<int32_t>(found);
    return RESULT_OK;
}

}  // namespace model
