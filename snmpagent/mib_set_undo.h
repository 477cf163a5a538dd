#pragma once
// The earlier values of the bindings a SET has written, so that a write the library refuses
// in the do pass leaves every binding of the request as it was before it.

#include "model/devices/device.h"
#include "snmpagent/controller_mib.h"

#include <cstdint>
#include <vector>

namespace snmpagent {

// A write that starts something no later write takes back: a statistics reset, or a parity
// verify started or aborted, or a parity recalculation. A SET writes these after its other
// bindings, so that a binding that fails leaves them undone.
bool StartsAction(CControllerMib& mib, const CMibOid& name);

class MibSetUndo {
public:
    // Remembers what the binding named `name` holds now; call it before the binding is written.
    void Save(CControllerMib& mib, const CMibOid& name);
    // The write saved last failed, possibly after the controller took it (a read-back that
    // failed): its controller is rescanned, so that the tables show what the machine holds,
    // and it is put back with the others only when it now reads otherwise than before.
    void SettleLast(CControllerMib& mib);
    // Writes the remembered values back, the last written first. False when one of them
    // could not be put back (its write failed, or it was an action); the controllers of the
    // bindings are then rescanned, so that the tables show what the machine kept.
    bool RestoreAll(CControllerMib& mib);

private:
    // Reads the description of and rescans the controller at `index` in the host's list; one
    // that no longer answers is noted as lost.
    static void Rescan(CControllerMib& mib, int32_t index);

    struct Earlier {
        CMibOid name;
        CMibValue value;
        int32_t controller = -1;  // index in the host's list; -1: none (the poll interval)
        bool readable = false;    // `value` holds what it read before the write
        bool restorable = true;
        // A device's transfer settings are put back whole: their columns read values (the
        // unlisted rate, an unknown SCSI level, caches without a level) that no write gives.
        bool deviceSettings = false;
        model::DeviceParameterInput settings;
    };
    std::vector<Earlier> saved_;
};

}  // namespace snmpagent
