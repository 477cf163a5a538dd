#include "access/system_records.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

void EncodeOsInfo(const OsInfo& info, std::span<uint8_t> out) {
    auto b = out.first(OS_INFO_SIZE);
    std::fill(b.begin(), b.end(), uint8_t{0});
    PutU8(b, 0, info.platform);
    PutU8(b, 1, info.major);
    PutU8(b, 2, info.minor);
    PutU16(b, 3, info.build);
    const size_t n = std::min(info.text.size(), OS_INFO_TEXT_SIZE - 1);
    std::copy_n(info.text.begin(), n, b.begin() + 5);
}

OsInfo DecodeOsInfo(std::span<const uint8_t> in) {
    auto b = in.first(OS_INFO_SIZE);
    OsInfo info;
    info.platform = GetU8(b, 0);
    info.major = GetU8(b, 1);
    info.minor = GetU8(b, 2);
    info.build = GetU16(b, 3);
    auto text = b.subspan(5, OS_INFO_TEXT_SIZE);
    auto end = std::find(text.begin(), text.end(), uint8_t{0});
    info.text.assign(text.begin(), end);
    return info;
}

void EncodeSystemInfo(const SystemInfo& info, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    PutU32(out, 0, info.memoryKb);
    PutU16(out, 4, info.reserved);
    PutU16(out, 6, info.processorCount);
    for (size_t i = 0; i < info.processors.size(); ++i) {
        const size_t at = SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE * i;
        if (at + SYSTEM_INFO_ENTRY_SIZE > out.size()) break;
        const ProcessorEntry& p = info.processors[i];
        PutU8(out, at + 0, p.architecture);
        PutU8(out, at + 1, p.model);
        PutU8(out, at + 2, p.reserved);
        PutU8(out, at + 3, 0);
        PutU8(out, at + 4, p.revisionHigh);
        PutU8(out, at + 5, p.revisionLow);
        PutU8(out, at + 6, 0);
    }
}

SystemInfo DecodeSystemInfo(std::span<const uint8_t> in) {
    SystemInfo info;
    info.memoryKb = GetU32(in, 0);
    info.reserved = GetU16(in, 4);
    info.processorCount = GetU16(in, 6);
    for (size_t i = 0; i < info.processorCount; ++i) {
        const size_t at = SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE * i;
        if (at + SYSTEM_INFO_ENTRY_SIZE > in.size()) break;
        info.processors.push_back(
            ProcessorEntry{GetU8(in, at), GetU8(in, at + 1), GetU8(in, at + 2), GetU8(in, at + 4), GetU8(in, at + 5)});
    }
    return info;
}

void EncodeControllerIdentity(const ControllerIdentity& id, std::span<uint8_t, CONTROLLER_IDENTITY_SIZE> out) {
    std::span<uint8_t> b(out);
    std::fill(b.begin(), b.end(), uint8_t{0});
    PutU16(b, 0, id.word0);
    PutU16(b, 2, id.typeCode);
    PutU32(b, 4, id.value4);
    PutU16(b, 10, id.word10);
    PutU16(b, 12, id.word12);
    PutU16(b, 14, id.word14);
}

ControllerIdentity DecodeControllerIdentity(std::span<const uint8_t, CONTROLLER_IDENTITY_SIZE> in) {
    std::span<const uint8_t> b(in);
    return ControllerIdentity{GetU16(b, 0), GetU16(b, 2), GetU32(b, 4), GetU16(b, 10), GetU16(b, 12), GetU16(b, 14)};
}

ControllerIdentity IdentityFromDriverRecord(std::span<const uint8_t, DRIVER_IDENTITY_SIZE> record) {
    std::span<const uint8_t> r(record);
    uint8_t typeCode = GetU8(r, 2);
    uint16_t word11 = GetU16(r, 11);
    const uint16_t word13 = GetU16(r, 13);
    const uint16_t word15 = GetU16(r, 15);
    // This controller family reports a generic type; its real type and the 0x60 model
    // prefix are implied by the 0x0600 marker.
    if (word13 == 0x0600) {
        typeCode = 0xFD;
        word11 = static_cast<uint16_t>(word15 | 0x6000);
    }
    return ControllerIdentity{GetU16(r, 7), typeCode, GetU16(r, 3), word11, word13, word15};
}

}  // namespace ctrlaccess
