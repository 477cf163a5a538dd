#pragma once
// The earlier values of the bindings a SET has written, so that a write the library refuses
// in the do pass leaves every binding of the request as it was before it.

#include "model/devices/device.h"
#include "snmpagent/controller_mib.h"

#include <cstdint>
#include <vector>

namespace snmpagent {

class MibSetUndo {
public:
    // Remembers what the binding named `name` holds now; call it before the binding is written.
    void Save(CControllerMib& mib, const CMibOid& name);
    // Writes the remembered values back, the last written first.
    void RestoreAll(CControllerMib& mib);

private:
    struct Earlier {
        CMibOid name;
        CMibValue value;
        bool restorable = true;
        // A device's transfer settings are put back whole: their columns read values (the
        // unlisted rate, an unknown SCSI level, caches without a level) that no write gives.
        bool deviceSettings = false;
        model::DeviceParameterInput settings;
    };
    std::vector<Earlier> saved_;
};

}  // namespace snmpagent
