// Group 2: the channel table.

#include "snmpagent/mib_access.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"

namespace snmpagent {

namespace {

constexpr uint8_t kUnknownByte = 255;

// Chip codes are renumbered in three runs: 0 to 7 become 1 to 8, 32 and 33 become 9 and 10, 8 and
// 9 become 11 and 12. Any other code gives 0.
int32_t ChipValue(uint8_t chip) {
    if (chip <= 7) return chip + 1;
    if (chip == 8 || chip == 9) return chip + 3;
    if (chip == 32 || chip == 33) return chip - 23;
    return 0;
}

int32_t KnownOrZero(uint8_t b) { return b == kUnknownByte ? 0 : b; }

}  // namespace

void ReadChannelCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    // The sign is tested before the cast, which would turn a negative row into a huge index. A row
    // outside the channel array leaves `out` untouched.
    if (cell.row < 0 || static_cast<size_t>(cell.row) >= model::CONTROLLER_CHANNELS) return;
    const size_t h = static_cast<size_t>(cell.row);
    const model::ChannelRecord& ch = c.channels[h];
    switch (column) {
        case 1: out = CMibValue(static_cast<int32_t>(h + 1)); break;
        case 2: out = CMibValue(static_cast<int32_t>(cell.controllerK)); break;
        case 3: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); break;
        case 4: out = CMibValue(0); break;
        case 5: out = CMibValue(ChipValue(ch.chipCode())); break;
        case 6: out = CMibValue(int32_t{c.settings.ownId(h)}); break;
        case 7:
            // Validity comes first: 3 when the termination setting is not valid, otherwise 1 for
            // on and 2 for off.
            out = CMibValue(c.settings.channelTerminationValid(h) ? (c.settings.terminationOn(h) ? 1 : 2) : 3);
            break;
        case 8: out = CMibValue(KnownOrZero(ch.narrowTermination())); break;
        case 9: out = CMibValue(KnownOrZero(ch.wideTermination())); break;
        // One of connectors 2 and 3 reporting 1 is enough for the value 2.
        case 10: out = CMibValue(ch.connector(2) == 1 || ch.connector(3) == 1 ? 2 : 1); break;  // the external ones
        default: break;
    }
}

// Column 4 takes any INTEGER and changes nothing.
bool WriteChannelCell(uint32_t, const MibCell&, const CMibValue&) { return true; }

}  // namespace snmpagent
