#pragma once
// CDevice: one device on a controller channel (a disk, another device, an enclosure
// processor, or the controller's own I/O processor entry).
// The controller owns these in one of its child arrays and points each at itself. This is
// the part every such object shares (status, owner, position, monitor interval, one worker
// slot); the device's own records and operations build on it.

#include <atomic>
#include <cstdint>

#include "access/result_code.h"
#include "model/thread_pool.h"

namespace model {

class CController;

class CDevice : public CThreadPool {
public:
    static constexpr int32_t kSlotCount = 1;

    CDevice() : CThreadPool(kSlotCount) {}
    CDevice(const CDevice& source) : CThreadPool(source) {
        {
            auto lock = source.ReadLock();
            CopyFields(source);
        }
        StartCopiedSlots();
    }
    CDevice& operator=(const CDevice& source) {
        if (this == &source) return *this;
        CThreadPool::operator=(source);
        {
            auto locks = LockForAssignment(source);
            CopyFields(source);
        }
        StartCopiedSlots();
        return *this;
    }
    ~CDevice() override { StopThreads(); }

    ctrlaccess::ResultCode status = 0;
    int32_t channel = 0;
    int32_t targetId = -1;  // -1 before the first read
    int32_t lun = -1;
    int32_t index = 0;      // position in the channel's device list
    CController* controller = nullptr;  // set by the owning controller
    std::atomic<int32_t> refreshInterval{0};

private:
    void CopyFields(const CDevice& source) {
        status = source.status;
        channel = source.channel;
        targetId = source.targetId;
        lun = source.lun;
        index = source.index;
        controller = source.controller;
        refreshInterval.store(source.refreshInterval.load());
    }
};

}  // namespace model
