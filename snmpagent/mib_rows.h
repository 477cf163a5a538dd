#pragma once
// The rows a controller has in each table of the private MIB, in increasing name order.

#include "model/controller/controller.h"

#include <array>
#include <cstdint>
#include <vector>

namespace snmpagent {

// One row: the sub-identifiers after K and the object it shows (the index in the
// controller's list; the channel index for channels).
struct MibRow {
    std::array<uint32_t, 3> ids{};
    uint8_t count = 0;
    int32_t index = -1;
};

// The rows of table `group` (1 to 7) of `controller`. The caller holds the controller's
// read lock.
std::vector<MibRow> ListMibRows(const model::CController& controller, uint32_t group, int32_t controllerIndex);

}  // namespace snmpagent
