#include "snmpagent/mib_set_undo.h"

#include "model/controller/child_index.h"
#include "model/devices/device_sync_rate.h"
#include "model/host.h"
#include "snmpagent/mib_access.h"

namespace snmpagent {

namespace {

// Controller columns 19 to 23 reset statistics: a reset cannot be taken back.
constexpr uint32_t kFirstResetColumn = 19, kLastResetColumn = 23;
// Device columns 17 to 21: rate index, disconnect, SCSI level, caches, tagged queues.
constexpr uint32_t kFirstTransferColumn = 17, kLastTransferColumn = 21;

model::CDevice* DeviceOf(CControllerMib& mib, const CControllerMib::Candidate& c) {
    model::CController* k = mib.host ? model::ChildAt(mib.host->controllers, c.controller) : nullptr;
    if (!k) return nullptr;
    auto lock = k->ReadLock();
    return model::ChildAt(k->devices, c.row);
}

bool IsTransferColumn(const CControllerMib::Candidate& c) {
    return c.group == MIB_GROUP_DEVICES && c.column >= kFirstTransferColumn && c.column <= kLastTransferColumn;
}

}  // namespace

void MibSetUndo::Save(CControllerMib& mib, const CMibOid& name) {
    Earlier e;
    e.name = name;
    CControllerMib::Candidate c;
    if (!mib.FindCandidate(name, false, c) || c.name.Compare(name) != 0) {
        e.restorable = false;
    } else if (c.group == MIB_GROUP_CONTROLLERS && c.column >= kFirstResetColumn && c.column <= kLastResetColumn) {
        e.restorable = false;
    } else if (IsTransferColumn(c)) {
        model::CDevice* d = DeviceOf(mib, c);
        if (!d || !d->controller) {
            e.restorable = false;
        } else {
            const uint8_t minor = model::FirmwareMinorUnderLock(*d->controller);
            auto lock = d->ReadLock();
            e.deviceSettings = true;
            e.settings = model::CurrentParameterInput(d->params, minor);
        }
    } else {
        CMibOid read = name;
        e.restorable = mib.Walk(read, e.value, MIB_KIND_GET, MIB_PHASE_DO) == MIB_NO_ERROR;
    }
    saved_.push_back(std::move(e));
}

void MibSetUndo::RestoreAll(CControllerMib& mib) {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (!it->restorable) continue;
        if (it->deviceSettings) {
            // Found again by name: an earlier write may have rescanned and rebuilt the devices.
            CControllerMib::Candidate c;
            if (!mib.FindCandidate(it->name, false, c) || c.name.Compare(it->name) != 0) continue;
            if (model::CDevice* d = DeviceOf(mib, c)) (void)d->SetParameters(it->settings);
            continue;
        }
        CMibOid name = it->name;
        CMibValue value = it->value;
        (void)mib.Walk(name, value, MIB_KIND_SET, MIB_PHASE_DO);
    }
    saved_.clear();
}

}  // namespace snmpagent
