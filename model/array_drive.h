#pragma once
// CArrayDrive: a RAID-0, RAID-4, RAID-5 or RAID-10 drive over logical or RAID-1 drives.
// The controller owns these in one of its child arrays and points each at itself. This is
// the part every such object shares (status, owner, monitor interval, one worker slot); the
// drive's own records and operations build on it.

#include <atomic>
#include <cstdint>

#include "access/result_code.h"
#include "model/thread_pool.h"

namespace model {

class CController;

class CArrayDrive : public CThreadPool {
public:
    static constexpr int32_t kSlotCount = 1;

    CArrayDrive() : CThreadPool(kSlotCount) {}
    CArrayDrive(const CArrayDrive& source) : CThreadPool(source) {
        {
            auto lock = source.ReadLock();
            CopyFields(source);
        }
        StartCopiedSlots();
    }
    CArrayDrive& operator=(const CArrayDrive& source) {
        if (this == &source) return *this;
        CThreadPool::operator=(source);
        {
            auto locks = LockForAssignment(source);
            CopyFields(source);
        }
        StartCopiedSlots();
        return *this;
    }
    ~CArrayDrive() override { StopThreads(); }

    ctrlaccess::ResultCode status = 0;
    uint16_t number = 0;
    CController* controller = nullptr;  // set by the owning controller
    std::atomic<int32_t> refreshInterval{0};

private:
    void CopyFields(const CArrayDrive& source) {
        status = source.status;
        number = source.number;
        controller = source.controller;
        refreshInterval.store(source.refreshInterval.load());
    }
};

}  // namespace model
