#pragma once
// CFile with the platform's share modes as advisory file locks (exclusive, deny write: shared;
// deny none: no lock), and CArchive, a byte stream over a CFile with little-endian numbers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    // Not begin, current and end: Qt declares functions of those names at namespace scope.
    enum SeekPosition { seekBegin = 0, seekCurrent = 1, seekEnd = 2 };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False when the file cannot be opened or another opening's share mode forbids this one.
    bool Open(const std::string& path, unsigned flags, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Bytes read (0 at the end or on failure).
    size_t Read(std::span<uint8_t> out);
    bool Write(std::span<const uint8_t> data);
    int64_t Seek(int64_t offset, SeekPosition from);
    int64_t GetLength() const;
    const std::string& GetFilePath() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

class CArchive {
public:
    enum Mode { load = 1, store = 0 };
    CArchive(CFile* file, Mode mode) : file_(file), mode_(mode) {}

    bool IsStoring() const { return mode_ == store; }
    bool IsLoading() const { return mode_ == load; }
    CFile* GetFile() const { return file_; }

    // Bytes read; fewer than asked at the end of the file.
    size_t Read(std::span<uint8_t> out) { return file_ ? file_->Read(out) : 0; }
    bool Write(std::span<const uint8_t> data) { return file_ && file_->Write(data); }
    bool WriteU16(uint16_t v);
    bool WriteU32(uint32_t v);
    bool ReadU16(uint16_t* v);
    bool ReadU32(uint32_t* v);

private:
    CFile* file_;
    Mode mode_;
};
