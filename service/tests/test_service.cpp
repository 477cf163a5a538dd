// svctest: a small service on dolvane's framework, for the tests of the framework and of
// svcctl. It runs one worker thread that waits for its stop request, logs user control
// 128, and fails its start when SVCTEST_FAIL_INIT is set. SVCTEST_LINGER_MS keeps the
// program that long after its service has stopped, as a program slow to end.

#include <cstdlib>
#include <string>
#include <thread>

#include "service/nt_service.h"
#include "service/service_thread_pool.h"
#include "simulator/driver_backend.h"

namespace {

class CTestService : public dolvane::CNTService, public dolvane::CServiceThreadPool {
public:
    CTestService() : CNTService("TestSvc", "svctest", 1, 7) { Resize(4); }
    ~CTestService() override { StopThread(-1, true); }

    bool OnInit() override {
        if (std::getenv("SVCTEST_FAIL_INIT")) return false;
        return StartThread(1, 0) >= 0;
    }
    void OnStop() override { StopThread(-1, true); }
    void OnShutdown() override {
        StopThread(-1, true);
        WriteEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, dolvane::EVMSG_DEBUG, nullptr, 0, "shutdown");
    }
    bool OnUserControl(uint32_t code) override {
        if (code != 128) return false;
        WriteEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, dolvane::EVMSG_DEBUG, nullptr, 0,
                      "user control 128");
        return true;
    }
    void ThreadBody1(dolvane::CServiceThreadSlot& slot) override {
        while (!slot.WaitForStop(std::chrono::seconds(1))) {}
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The framework opens the controller ports for hot plug, on the simulated machine.
    sim::RegisterAsDriverBackend();
    CTestService service;
    if (!service.ParseCommandLine(argc, argv)) service.StartDispatcher();
    if (const char* linger = std::getenv("SVCTEST_LINGER_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    return service.ExitCode();
}
