#pragma once
// CIndexList: the seventh child array of a controller. Nothing in the suite fills it; the
// controller creates, copies and destroys it with its other children, and it can host a
// monitor like every refreshable object (without slots of its own, none ever runs).

#include <atomic>
#include <cstdint>
#include <vector>

#include "access/result_code.h"
#include "model/thread_pool.h"

namespace model {

class CIndexList : public CThreadPool {
public:
    CIndexList();
    CIndexList(const CIndexList& source);
    CIndexList& operator=(const CIndexList& source);
    ~CIndexList() override;

    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    // Its refresh has nothing to read and succeeds.
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }

    ctrlaccess::ResultCode status = 0;  // last result, 0 = success
    std::atomic<int32_t> refreshInterval{0};
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::vector<int32_t> items;

private:
    void CopyFields(const CIndexList& source);
};

}  // namespace model
