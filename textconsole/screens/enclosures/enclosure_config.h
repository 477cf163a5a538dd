#pragma once
// brimlet's fault bus and enclosure screens of the " Configure Controller " menu. The value rules are free functions
// beside the screens.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

// ---- fault bus ----
// 0 disabled, 1 enabled, 2 not available (changed, waiting for a restart), 3 not installed.
int FaultBusValue(const model::CController& c, int channel);
bool HasFaultBus(const model::CController& c);
bool ConfigureFaultBus(model::CController& c);
bool FaultBusSettings(model::CController& c);
bool ShowFaultBusStates(model::CController& c);
bool FaultBusLedTest(model::CController& c);

// ---- enclosures without processor ----
// The table exchanged with the controller (model::EnclosureTableLayout).
struct EnclosureEntry {
    uint32_t enclosure = 0;
    uint8_t channel = 0;
    uint8_t targetId = 0;
    uint8_t slot = 0;
};
struct EnclosureTable {
    uint32_t selector = 0;
    std::string vendor;
    std::string name;
    std::vector<EnclosureEntry> entries;
};
std::vector<uint8_t> EncodeEnclosureTable(const EnclosureTable& t, size_t entryCount);
// Nothing is taken beyond `bytes`; a count that does not fit gives the entries that do.
EnclosureTable DecodeEnclosureTable(const std::vector<uint8_t>& bytes);
bool SelectEnclosure(model::CController& c);
bool EditEnclosureNames(model::CController& c, int enclosure, EnclosureTable& table);
// `linksChanged` tells whether the devices' slot links were changed in memory (a device scan
// brings them back in line with the controller).
bool EditEnclosureSlots(model::CController& c, int enclosure, const EnclosureTable& table, int slotCount,
                        bool& linksChanged);

}  // namespace textconsole::screens
