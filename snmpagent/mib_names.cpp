/*
 * Builds the names of the private MIB by putting sub-identifiers after one fixed base. The
 * constant names are made on first use and then shared by reference, while links and instance
 * names are built anew on each call. The base is written out separately from the view root and
 * must stay below it.
 */
#include "snmpagent/mib_names.h"

#include "snmpagent/mib_access.h"

#include <vector>

namespace snmpagent {

namespace {

constexpr uint32_t kTableEntry = 1;
constexpr uint32_t kFirstColumn = 1;

}  // namespace

const CMibOid& MibViewRoot() {
    static const CMibOid root(".1.3.6.1.4.1.54321.2.121.1");
    return root;
}

const CMibOid& MibObjectBase() {
    static const CMibOid base(".1.3.6.1.4.1.54321.2.121.1.1");
    return base;
}

const CMibOid& MibEndOfView() {
    // Works on a copy, so the shared root keeps its value: a root ending in 121.1 gives an end in
    // 121.2.
    static const CMibOid end = [] {
        CMibOid oid = MibViewRoot();
        oid.IncrementLast();
        return oid;
    }();
    return end;
}

CMibOid MibName(std::initializer_list<uint32_t> suffix) {
    std::vector<uint32_t> ids(MibObjectBase().Ids(), MibObjectBase().Ids() + MibObjectBase().Length());
    ids.insert(ids.end(), suffix.begin(), suffix.end());
    return CMibOid(static_cast<uint32_t>(ids.size()), ids.data());
}

CMibOid MibLink(uint32_t group, uint32_t controllerK, uint32_t row) {
    return MibName({group, kTableEntry, kFirstColumn, controllerK, row});
}

// Device positions count from 0 but sub-identifiers here from 1: K 2, channel 0, id 5 and lun 0
// end the name in 1.1.2.1.6.1.
CMibOid MibDeviceLink(uint32_t controllerK, int32_t channel, int32_t targetId, int32_t lun) {
    return MibName({MIB_GROUP_DEVICES, kTableEntry, kFirstColumn, controllerK, static_cast<uint32_t>(channel + 1),
                    static_cast<uint32_t>(targetId + 1), static_cast<uint32_t>(lun + 1)});
}

CMibOid MibNoLink() {
    static const uint32_t ids[] = {0, 0};
    return CMibOid(2, ids);
}

}  // namespace snmpagent
