/*
 * Translates operating system, system and controller identity records between structs and byte
 * images with fixed field offsets. Each encoder clears its target before writing fields, and each
 * decoder reads the same offsets back; texts and processor lists are cut to the space there is.
 * IdentityFromDriverRecord instead builds an identity from the driver's own, differently laid out
 * record.
 */
#include "access/system_records.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

// out must hold at least OS_INFO_SIZE bytes; anything beyond that is left untouched.
void EncodeOsInfo(const OsInfo& info, std::span<uint8_t> out) {
    auto b = out.first(OS_INFO_SIZE);
    std::fill(b.begin(), b.end(), uint8_t{0});
    PutU8(b, OsInfo::kPlatformAt, info.platform);
    PutU8(b, OsInfo::kMajorAt, info.major);
    PutU8(b, OsInfo::kMinorAt, info.minor);
    PutU16(b, OsInfo::kBuildAt, info.build);
    // Stopping one byte short keeps a zero from the fill as the terminator, however long the text
    // is.
    const size_t n = std::min(info.text.size(), OS_INFO_TEXT_SIZE - 1);
    std::copy_n(info.text.begin(), n, b.begin() + OsInfo::kTextAt);
}

OsInfo DecodeOsInfo(std::span<const uint8_t> in) {
    auto b = in.first(OS_INFO_SIZE);
    OsInfo info;
    info.platform = GetU8(b, OsInfo::kPlatformAt);
    info.major = GetU8(b, OsInfo::kMajorAt);
    info.minor = GetU8(b, OsInfo::kMinorAt);
    info.build = GetU16(b, OsInfo::kBuildAt);
    auto text = b.subspan(OsInfo::kTextAt, OS_INFO_TEXT_SIZE);
    // If the field holds no zero, the whole field becomes the text.
    auto end = std::find(text.begin(), text.end(), uint8_t{0});
    info.text.assign(text.begin(), end);
    return info;
}

// Clears all of out, whatever its size; it must at least hold the head.
void EncodeSystemInfo(const SystemInfo& info, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    PutU32(out, SystemInfo::kMemoryKbAt, info.memoryKb);
    PutU16(out, SystemInfo::kReservedAt, info.reserved);
    // The count is written as given, independent of how many entries are in the list or fit below.
    PutU16(out, SystemInfo::kProcessorCountAt, info.processorCount);
    for (size_t i = 0; i < info.processors.size(); ++i) {
        const size_t at = SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE * i;
        // An entry is written whole or not at all. With room for two and a half entries, the first
        // two are stored and the rest are dropped.
        if (at + SYSTEM_INFO_ENTRY_SIZE > out.size()) break;
        const ProcessorEntry& p = info.processors[i];
        PutU8(out, at + ProcessorEntry::kArchitectureAt, p.architecture);
        PutU8(out, at + ProcessorEntry::kModelAt, p.model);
        PutU8(out, at + ProcessorEntry::kReservedAt, p.reserved);
        PutU8(out, at + ProcessorEntry::kZero3At, 0);
        PutU8(out, at + ProcessorEntry::kRevisionHighAt, p.revisionHigh);
        PutU8(out, at + ProcessorEntry::kRevisionLowAt, p.revisionLow);
        PutU8(out, at + ProcessorEntry::kZero6At, 0);
    }
}

SystemInfo DecodeSystemInfo(std::span<const uint8_t> in) {
    SystemInfo info;
    info.memoryKb = GetU32(in, SystemInfo::kMemoryKbAt);
    info.reserved = GetU16(in, SystemInfo::kReservedAt);
    info.processorCount = GetU16(in, SystemInfo::kProcessorCountAt);
    for (size_t i = 0; i < info.processorCount; ++i) {
        const size_t at = SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE * i;
        // The stored count may exceed what the input holds. A count of 8 with bytes for 2 entries
        // gives 2 processors, while processorCount stays 8, so loops should go by the size of the
        // list.
        if (at + SYSTEM_INFO_ENTRY_SIZE > in.size()) break;
        info.processors.push_back(
            ProcessorEntry{GetU8(in, at + ProcessorEntry::kArchitectureAt), GetU8(in, at + ProcessorEntry::kModelAt),
                           GetU8(in, at + ProcessorEntry::kReservedAt), GetU8(in, at + ProcessorEntry::kRevisionHighAt),
                           GetU8(in, at + ProcessorEntry::kRevisionLowAt)});
    }
    return info;
}

void EncodeControllerIdentity(const ControllerIdentity& id, std::span<uint8_t, CONTROLLER_IDENTITY_SIZE> out) {
    std::span<uint8_t> b(out);
    std::fill(b.begin(), b.end(), uint8_t{0});
    PutU16(b, ControllerIdentity::kWord0At, id.word0);
    PutU16(b, ControllerIdentity::kTypeCodeAt, id.typeCode);
    PutU32(b, ControllerIdentity::kValue4At, id.value4);
    PutU16(b, ControllerIdentity::kWord10At, id.word10);
    PutU16(b, ControllerIdentity::kWord12At, id.word12);
    PutU16(b, ControllerIdentity::kWord14At, id.word14);
}

ControllerIdentity DecodeControllerIdentity(std::span<const uint8_t, CONTROLLER_IDENTITY_SIZE> in) {
    std::span<const uint8_t> b(in);
    using Id = ControllerIdentity;
    // The values are matched to the members by position, so this order must follow the declaration
    // of ControllerIdentity.
    return Id{GetU16(b, Id::kWord0At),  GetU16(b, Id::kTypeCodeAt), GetU32(b, Id::kValue4At),
              GetU16(b, Id::kWord10At), GetU16(b, Id::kWord12At),   GetU16(b, Id::kWord14At)};
}

ControllerIdentity IdentityFromDriverRecord(std::span<const uint8_t, DRIVER_IDENTITY_SIZE> record) {
    std::span<const uint8_t> r(record);
    using Driver = DriverIdentityRecord;
    // One byte in the driver's record, widened to the 16-bit type code of the identity.
    uint8_t typeCode = GetU8(r, Driver::kTypeCodeAt);
    uint16_t word11 = GetU16(r, Driver::kWord11At);
    const uint16_t word13 = GetU16(r, Driver::kWord13At);
    const uint16_t word15 = GetU16(r, Driver::kWord15At);
    // This controller family reports a generic type; its real type and the 0x60 model
    // prefix are implied by the 0x0600 marker.
    if (word13 == DRIVER_IDENTITY_GENERIC_MARK) {
        typeCode = DRIVER_IDENTITY_GENERIC_TYPE;
        // The prefix is merged into a copy of word15; word15 itself still reaches the identity
        // unchanged as its last field.
        word11 = static_cast<uint16_t>(word15 | DRIVER_IDENTITY_MODEL_PREFIX);
    }
    return ControllerIdentity{
        GetU16(r, Driver::kWord7At), typeCode, GetU16(r, Driver::kValue3At), word11, word13, word15};
}

}  // namespace ctrlaccess
