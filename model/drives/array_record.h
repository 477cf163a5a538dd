#pragma once
// ArrayRecord: the firmware's 324-byte record of an array drive. Component entries start at
// byte 40, 8 bytes each: byte 0 the component's drive number, byte 1 its state, bytes 2 and
// 3 zero, a u32 at 4 the array word. At most 34 of them fit before the fields at byte 316;
// fewer than 34 are followed by an end entry whose drive number and state are 0xFF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/byte_record.h"
#include "model/controller/firmware_builds.h"

namespace model {

inline constexpr size_t ARRAY_RECORD_SIZE = 324;
inline constexpr size_t ARRAY_COMPONENTS_AT = 40;
inline constexpr size_t ARRAY_COMPONENT_SIZE = 8;
inline constexpr size_t ARRAY_MAX_COMPONENTS = 34;
inline constexpr uint8_t ARRAY_END_ENTRY = 0xFF;
inline constexpr size_t ARRAY_COMPONENT_COUNT_AT = 316;  // u16
static_assert(ARRAY_COMPONENTS_AT + ARRAY_COMPONENT_SIZE * ARRAY_MAX_COMPONENTS <= ARRAY_COMPONENT_COUNT_AT);

// State bits of a component entry (its byte 1).
inline constexpr uint8_t ARRAY_COMPONENT_FAILED = 0x01;
inline constexpr uint8_t ARRAY_COMPONENT_MISSING = 0x02;
inline constexpr uint8_t ARRAY_COMPONENT_INVALID = 0x04;

// Array states (byte 2).
inline constexpr uint8_t ARRAY_STATE_IDLE = 0;
inline constexpr uint8_t ARRAY_STATE_BUILD = 2;
inline constexpr uint8_t ARRAY_STATE_READY = 4;
inline constexpr uint8_t ARRAY_STATE_FAIL = 6;
inline constexpr uint8_t ARRAY_STATE_REBUILD = 8;
inline constexpr uint8_t ARRAY_STATE_REBUILD_2 = 10;
inline constexpr uint8_t ARRAY_STATE_PATCH = 0x80;

// `arrayFlags` bits (byte 319).
inline constexpr uint8_t ARRAY_FLAG_PATCHED = 0x01;
inline constexpr uint8_t ARRAY_FLAG_PARITY_ERROR = 0x08;
inline constexpr uint8_t ARRAY_FLAG_EXPANDING = 0x10;
inline constexpr uint8_t ARRAY_FLAG_PROGRESS_33 = 0x20;

// The level a build is asked for (CLogicalDrive::BuildArray): the array level in bits 0-6;
// bit 7 has the build report its progress through the second progress request.
inline constexpr uint8_t ARRAY_BUILD_LEVEL_MASK = 0x7F;
inline constexpr uint8_t ARRAY_BUILD_PROGRESS_33 = 0x80;

struct ArrayRecord : ByteRecord<ARRAY_RECORD_SIZE> {
    static constexpr size_t kLevelAt = 0;
    static constexpr size_t kDataCountAt = 1;
    static constexpr size_t kStateAt = 2;
    static constexpr size_t kMasterNumberAt = 3;
    static constexpr size_t kArrayWordAt = 4;  // u32
    static constexpr size_t kCapacityAt = 8;   // u32
    static constexpr size_t kStripeAt = 12;    // u32
    static constexpr size_t kNameAt = 24;
    static constexpr size_t kNameSize = 8;
    static constexpr size_t kRemovableAt = 33;
    static constexpr size_t kMigrationHostAt = 36;  // u16
    static constexpr size_t kVerifyStateAt = 318;
    static constexpr size_t kArrayFlagsAt = 319;
    static constexpr size_t kExpandPhaseAt = 320;

    uint8_t level() const { return U8(kLevelAt); }
    void setLevel(uint8_t v) { SetU8(kLevelAt, v); }
    uint8_t dataCount() const { return U8(kDataCountAt); }
    void setDataCount(uint8_t v) { SetU8(kDataCountAt, v); }
    uint8_t state() const { return U8(kStateAt); }
    void setState(uint8_t v) { SetU8(kStateAt, v); }
    // Neither ready nor building nor rebuilding (whatever the patch bit): a component was
    // lost and the array no longer keeps its data safe.
    bool InAFailedState() const {
        const uint8_t s = static_cast<uint8_t>(state() & ~ARRAY_STATE_PATCH);
        return s != ARRAY_STATE_READY && s != ARRAY_STATE_BUILD && s != ARRAY_STATE_REBUILD &&
               s != ARRAY_STATE_REBUILD_2;
    }
    uint8_t masterNumber() const { return U8(kMasterNumberAt); }
    void setMasterNumber(uint8_t v) { SetU8(kMasterNumberAt, v); }
    uint32_t arrayWord() const { return U32(kArrayWordAt); }
    void setArrayWord(uint32_t v) { SetU32(kArrayWordAt, v); }
    uint32_t capacity() const { return U32(kCapacityAt); }
    // Stripe size in sectors.
    uint32_t stripe() const { return U32(kStripeAt); }
    void setStripe(uint32_t v) { SetU32(kStripeAt, v); }
    std::string_view name() const { return Text(kNameAt, kNameSize); }
    // The 8 bytes of the name field as they stand (a name shorter than 8 is zero-padded).
    std::span<const uint8_t> nameField() const { return Span().subspan(kNameAt, kNameSize); }
    void setNameField(std::span<const uint8_t> field) {
        std::copy_n(field.begin(), std::min(field.size(), kNameSize), bytes.begin() + kNameAt);
    }
    uint8_t removable() const { return U8(kRemovableAt); }
    uint8_t readOnly() const { return U8(kReadOnlyAt); }
    // A level migration request (the record's layout) carries the new host drive number here;
    // NO_DRIVE_NUMBER for none.
    void setMigrationHostNumber(uint16_t v) { SetU16(kMigrationHostAt, v); }
    uint16_t componentCount() const { return U16(ARRAY_COMPONENT_COUNT_AT); }
    void setComponentCount(uint16_t v) { SetU16(ARRAY_COMPONENT_COUNT_AT, v); }
    uint8_t verifyState() const { return U8(kVerifyStateAt); }
    void setVerifyState(uint8_t v) { SetU8(kVerifyStateAt, v); }
    uint8_t arrayFlags() const { return U8(kArrayFlagsAt); }
    void setArrayFlags(uint8_t v) { SetU8(kArrayFlagsAt, v); }
    uint8_t expandPhase() const { return U8(kExpandPhaseAt); }
    uint8_t offline() const { return U8(kOfflineAt); }

    // Bytes 34 and 317, and from firmware x.30 on byte 321, lock the hot fix changes of an
    // array that is not ready while nonzero.
    static constexpr size_t kReadOnlyAt = 34;
    static constexpr size_t kHotFixLockAt = 317;
    static constexpr size_t kOfflineAt = 321;
    bool LocksHotFixChanges(uint8_t firmwareMinor) const {
        return readOnly() != 0 || U8(kHotFixLockAt) != 0 || (HasClusterData(firmwareMinor) && offline() != 0);
    }

    // The components the record lists: the component count, never more than fit, and
    // never past an end entry.
    size_t Components() const;
    static constexpr size_t ComponentAt(size_t i) { return ARRAY_COMPONENTS_AT + ARRAY_COMPONENT_SIZE * i; }
    uint8_t ComponentNumber(size_t i) const { return i < ARRAY_MAX_COMPONENTS ? U8(ComponentAt(i)) : ARRAY_END_ENTRY; }
    uint8_t ComponentState(size_t i) const { return i < ARRAY_MAX_COMPONENTS ? U8(ComponentAt(i) + 1) : 0; }
    uint32_t ComponentWord(size_t i) const { return i < ARRAY_MAX_COMPONENTS ? U32(ComponentAt(i) + 4) : 0; }
    // Entry i (below ARRAY_MAX_COMPONENTS; others are not written): drive number, state and
    // array word, bytes 2 and 3 left as they are.
    void SetComponent(size_t i, uint8_t drive, uint8_t state, uint32_t word) {
        SetComponentNumber(i, drive);
        SetComponentState(i, state);
        SetComponentWord(i, word);
    }
    void SetComponentNumber(size_t i, uint8_t drive) {
        if (i < ARRAY_MAX_COMPONENTS) SetU8(ComponentAt(i), drive);
    }
    void SetComponentState(size_t i, uint8_t state) {
        if (i < ARRAY_MAX_COMPONENTS) SetU8(ComponentAt(i) + 1, state);
    }
    void SetComponentWord(size_t i, uint32_t word) {
        if (i < ARRAY_MAX_COMPONENTS) SetU32(ComponentAt(i) + 4, word);
    }
    // Marks entry i as the end of the list (drive number and state 0xFF).
    void SetEndEntry(size_t i) {
        SetComponentNumber(i, ARRAY_END_ENTRY);
        SetComponentState(i, ARRAY_END_ENTRY);
    }

    // The component (as the array's list counts them) that failed first.
    uint32_t firstFailedComponent() const { return U32(20); }
};

// The error information of CArrayDrive::ReadErrorInfo and CMirrorDrive::ReadErrorInfo: a
// head, then kEntrySize-byte entries, one for each logical drive of the component asked for.
struct ErrorInfoLayout {
    static constexpr size_t kHeadSize = 24;
    static constexpr size_t kPositionAt = 20;  // the array component asked about
    static constexpr size_t kEntryCountAt = 22;
    static constexpr size_t kEntrySize = 12;
    // Within an entry.
    static constexpr size_t kEntryLogicalAt = 0;  // u32 logical drive number
    static constexpr size_t kEntryErrorAt = 4;    // u32; nonzero: the disk had a read/write error
    static constexpr size_t kEntryChannelAt = 8;
    static constexpr size_t kEntryTargetAt = 9;
    static constexpr size_t kEntryLunAt = 10;
};

inline size_t ArrayRecord::Components() const {
    const size_t listed = componentCount() < ARRAY_MAX_COMPONENTS ? componentCount() : ARRAY_MAX_COMPONENTS;
    size_t n = 0;
    while (n < listed && ComponentNumber(n) != ARRAY_END_ENTRY) ++n;
    return n;
}

}  // namespace model
