#pragma once
// A minimal binary file with its own error codes (the event list file uses it).

#include <cstdint>
#include <span>
#include <string>

namespace twin {

class CBinFile {
public:
    enum OpenFlags : uint32_t { BF_CREATE = 1, BF_TRUNCATE = 2, BF_APPEND = 4, BF_READ_ONLY = 8 };
    enum Error : int32_t {
        BF_OK = 0,
        BF_ERROR = 2048,  // any other failure
        BF_NOT_FOUND = 2050,
        BF_TOO_MANY_OPEN = 2051,
        BF_ACCESS_DENIED = 2054,
    };

    CBinFile() = default;
    ~CBinFile();
    CBinFile(const CBinFile&) = delete;
    CBinFile& operator=(const CBinFile&) = delete;

    bool Open(const std::string& path, uint32_t flags);
    bool Close();
    bool Exists(const std::string& path);
    // Whole-buffer write and read; false (error BF_ERROR) on failure or a short read.
    bool Write(std::span<const uint8_t> data);
    bool Read(std::span<uint8_t> data);

    int32_t error = BF_OK;
    int descriptor = -1;
    uint32_t flags = 0;
};

}  // namespace twin
