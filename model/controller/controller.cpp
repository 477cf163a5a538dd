/*
 * Builds, copies, refreshes and tears down the model of one controller. Construction with a number
 * leads straight into Refresh, which fills the description through RefreshAndSwap. Copy
 * construction and assignment share one path: the status, then CopyFields, then AssignChildren,
 * which ends by pointing the copied children at their new owner. Destruction stops the threads
 * before it empties the child arrays.
 */
#include "model/controller/controller.h"

#include <new>

#include "model/controller/child_array_access.h"
#include "model/controller/config_change.h"
#include "model/controller/controller_class.h"
#include "model/controller/controller_refresh.h"

namespace model {

namespace {

// Resizes `target` to the source's size and assigns every element from the source's. When
// memory runs out the array keeps the size it could reach, and its elements as assigned.
template <class T>
void AssignArray(std::deque<T>& target, const std::deque<T>& source) {
    try {
        target.resize(source.size());
    } catch (const std::bad_alloc&) {
        while (target.size() > source.size()) target.pop_back();
    }
    // Both bounds matter, because a failed growth leaves the target shorter than the source: with
    // 5 source elements and a target stuck at 3, only indices 0 to 2 are assigned.
    for (size_t i = 0; i < target.size() && i < source.size(); ++i) target[i] = source[i];
}

template <class T>
void AssignArray(ChildArray<T>& target, const ChildArray<T>& source) {
    AssignArray(Editable(target), ChildArrayAccess::Items(source));
}

template <class Array>
void PointAt(Array& children, CController* owner) {
    for (auto& child : children) {
        // A child with a monitor reads its owner from the monitor's thread: change it under
        // the child's lock (always taken after the controller's).
        if constexpr (requires { child.WriteLock(); }) {
            // The lock lasts for one iteration, so this loop holds no two child locks at once.
            auto lock = child.WriteLock();
            child.controller = owner;
        } else {
            child.controller = owner;
        }
    }
}

}  // namespace

CController::CController() : CThreadPool(0) {}

CController::CController(int32_t numberOnHost, int32_t overNetwork, const HostInfoBlock& hostBlock)
    : CThreadPool(kSlotCount), number(numberOnHost), remote(overNetwork), hostInfo(hostBlock) {
    // Refresh reads number and remote, which the initializer list has already set. A failure does
    // not throw; the object lives on, marked by number -1.
    if (!Refresh()) this->number = -1;
}

CController::CController(const CController& source) : CThreadPool(source) {
    CopyConstructed(source, [&] {
        // CopyFields leaves the target's status alone, so a full copy has to take it here.
        status = source.status;
        CopyFields(source);
        AssignChildren(source);
    });
}

CController& CController::operator=(const CController& source) {
    Assigned(source, [&] {
        status = source.status;
        CopyFields(source);
        AssignChildren(source);
    });
    return *this;
}

CController::~CController() {
    // The bodies use this object: no thread may outlive its members.
    StopThreads();
    DestroyChildren();
}

// Empties the arrays in the reverse of the order in which AssignChildren fills them.
void CController::DestroyChildren() {
    Editable(indexLists).clear();
    devices.clear();
    Editable(hostDrives).clear();
    Editable(arrayDrives).clear();
    Editable(mirrorDrives).clear();
    Editable(logicalDrives).clear();
    builders.clear();
}

void CController::CopyFields(const CController& source) {
    // The status is part of the description, so the slice assignment below would overwrite it; it
    // is saved first and put back afterwards.
    const ctrlaccess::ResultCode keep = status;
    static_cast<ControllerDescription&>(*this) = static_cast<const ControllerDescription&>(source);
    status = keep;
    number = source.number;
    remote = source.remote;
    // An atomic cannot be copy-assigned, hence the load and store; the two intervals below are
    // copied the same way.
    flags.store(source.flags.load());
    maintenanceBusy = source.maintenanceBusy;
    reservedWord = source.reservedWord;
    faultBusPatterns = source.faultBusPatterns;
    hotPlug = source.hotPlug;
    hostInfo = source.hostInfo;
    stats = source.stats;
    prevStats = source.prevStats;
    baseStats = source.baseStats;
    refreshInterval.store(source.refreshInterval.load());
    refreshSlot = source.refreshSlot;
    statusInterval.store(source.statusInterval.load());
    statusSlot = source.statusSlot;
    statisticsCarry = source.statisticsCarry;
}

void CController::AssignChildren(const CController& source) {
    AssignArray(builders, source.builders);
    AssignArray(logicalDrives, source.logicalDrives);
    AssignArray(mirrorDrives, source.mirrorDrives);
    AssignArray(arrayDrives, source.arrayDrives);
    AssignArray(hostDrives, source.hostDrives);
    AssignArray(devices, source.devices);
    AssignArray(indexLists, source.indexLists);
    // Comes last, since resizing and assigning can leave elements whose owner is not this object.
    PointChildrenHere();
}

void CController::PointChildrenHere() {
    PointAt(builders, this);
    PointAt(logicalDrives, this);
    PointAt(mirrorDrives, this);
    PointAt(arrayDrives, this);
    PointAt(hostDrives, this);
    PointAt(devices, this);
}

int32_t CController::GetClass(int32_t mode) const { return ControllerClass(*this, remote, mode); }

// Returns the byte by value, so nothing in the description is touched once the lock is released. A
// version whose low byte is 0x17 gives 23.
uint8_t FirmwareMinorUnderLock(const CController& c) {
    return DescriptionUnderLock(c, [](const ControllerDescription& d) { return FirmwareMinor(d); });
}

uint8_t FirmwareMinorUnderLock(const CController* c) { return c != nullptr ? FirmwareMinorUnderLock(*c) : 0; }

bool CController::Refresh() {
    // Number and remote are taken into locals, and the read fills the description handed to the
    // lambda, not this object's own fields.
    const auto controller = static_cast<uint16_t>(number);
    const int32_t remoteFlag = remote;
    bool driverFlag = false;
    const bool ok = RefreshAndSwap(static_cast<ControllerDescription&>(*this), [&](ControllerDescription& d) {
        d.status = ReadControllerDescription(controller, remoteFlag, d, driverFlag);
        return d.status == ctrlaccess::RESULT_OK;
    });
    // Set after a failed read too, if the driver reported it; nothing here clears the bit again.
    if (driverFlag) flags.fetch_or(CONTROLLER_DRIVER_FLAG);
    return ok;
}

}  // namespace model
