/*
 * Sorts a controller into a bus, a family and a firmware family from its type code, subtype,
 * processor code and firmware version. Classify works out all three at once, and ControllerClass
 * returns the one the mode asks for. Nothing is stored, so each call reflects the description it
 * is given.
 */
#include "model/controller/controller_class.h"

#include <algorithm>
#include <array>

#include "model/controller/firmware_builds.h"

namespace model {

namespace {

// The two series must stay disjoint: Classify tests this one first, so a code in both would count
// as series A.
constexpr std::array<uint8_t, 5> kOlderSeriesA = {6, 38, 54, 70, 86};
constexpr std::array<uint8_t, 8> kOlderSeriesB = {102, 118, 134, 150, 166, 182, 198, 214};

constexpr uint8_t kTypeNewerGeneric = 253;
constexpr uint8_t kTypeNewer = 254;
constexpr uint8_t kSubtypeNewer = 0x61;
constexpr uint8_t kSubtypeFibre = 0x62;
// The fibre family is known to local access from firmware x.21 on.

struct Classes {
    int32_t bus;
    int32_t family;
    int32_t firmware;
};

constexpr Classes kUnknown{CLASS_UNKNOWN, CLASS_UNKNOWN, CLASS_UNKNOWN};

template <size_t N>
bool In(const std::array<uint8_t, N>& set, uint8_t v) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// An unlisted processor code gives -1 here, while the caller still reports the bus and family as
// known.
int32_t FirmwareFamilyByProcessor(uint32_t processorCode) {
    switch (processorCode) {
        case 37: return 6;
        case 39: return 3;
        case 40: return 7;
        default: return -1;
    }
}

Classes Classify(const ControllerDescription& d, int32_t remote) {
    if (In(kOlderSeriesA, d.typeCode)) return {CLASS_BUS_PCI, CLASS_FAMILY_OLDER_A, CLASS_UNKNOWN};
    if (In(kOlderSeriesB, d.typeCode)) return {CLASS_BUS_PCI, CLASS_FAMILY_OLDER_B, CLASS_UNKNOWN};
    if (d.typeCode == kTypeNewerGeneric) {
        return {CLASS_BUS_PCI, CLASS_FAMILY_NEWER, FirmwareFamilyByProcessor(d.info.processorCode())};
    }
    if (d.typeCode != kTypeNewer) return kUnknown;
    const auto high = static_cast<uint8_t>(d.subtype >> 8);
    // Takes bits 4 to 6 of the subtype: 0x6130 gives 3, and so does 0x61B0, because bit 7 is
    // masked off.
    const int32_t family = (d.subtype >> 4) & 0x07;
    if (high == kSubtypeNewer) return {CLASS_BUS_PCI, CLASS_FAMILY_NEWER, family};
    if (high == kSubtypeFibre) {
        const auto minor = static_cast<uint8_t>(d.firmwareVersion & 0xFF);
        if (remote != 0 || minor >= FIRMWARE_MINOR_FIBRE) return {CLASS_BUS_PCI, CLASS_FAMILY_FIBRE, family};
        // A local fibre controller with older firmware loses its bus and family but keeps its
        // firmware family, unlike kUnknown.
        return {CLASS_UNKNOWN, CLASS_UNKNOWN, family};
    }
    // A subtype of no known family is an unknown controller in every mode, so that the
    // description read refuses it.
    return kUnknown;
}

}  // namespace

int32_t ControllerClass(const ControllerDescription& d, int32_t remote, int32_t mode) {
    const Classes c = Classify(d, remote);
    switch (mode) {
        case CLASS_MODE_BUS: return c.bus;
        case CLASS_MODE_FAMILY: return c.family;
        case CLASS_MODE_FIRMWARE: return c.firmware;
        // A mode outside the three gets the same answer as an unknown controller.
        default: return CLASS_UNKNOWN;
    }
}

}  // namespace model
