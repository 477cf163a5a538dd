// Controllers that leave and come back, and configurations changed by other programs: the
// agent says once that a controller does not answer, keeps polling, opens access anew until
// it answers again, and follows what others change.

#include "model/access_lost.h"
#include "model/host.h"
#include "model/scan/refresh_interval_carry.h"
#include "snmpagent/configuration_signature.h"
#include "snmpagent/controller_mib.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace snmpagent {

namespace {

std::string Hex(uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << value;
    return text.str();
}

ctrlaccess::ResultCode StatusOf(const model::CController& c) {
    auto lock = c.ReadLock();
    return c.status;
}

uint32_t SerialOf(const model::CController& c) {
    auto lock = c.ReadLock();
    return c.info.serialNumber();
}

// The object that was served before for the controller `now` is.
const model::CController* Former(const std::deque<model::CController>& departed, const model::CController& now) {
    const uint32_t serial = SerialOf(now);
    for (const model::CController& d : departed) {
        if (SerialOf(d) == serial) return &d;
    }
    return nullptr;
}

}  // namespace

void StopMonitors(model::CController& c) {
    auto stopAll = [](auto& objects) {
        for (auto& o : objects) static_cast<void>(o.Stop(-1, true));  // refused only for an index naming no slot
    };
    stopAll(c.devices);
    stopAll(c.hostDrives);
    stopAll(c.logicalDrives);
    stopAll(c.mirrorDrives);
    stopAll(c.arrayDrives);
    static_cast<void>(c.Stop(-1, true));  // refused only for an index naming no slot
}

void CControllerMib::Say(const std::string& line) { std::cerr << line << std::endl; }

void CControllerMib::NoteIfLost(const model::CController& controller) {
    NoteIfLost(controller.number, StatusOf(controller));
}

void CControllerMib::NoteIfLost(int32_t number, ctrlaccess::ResultCode lastStatus) {
    if (!model::AccessLost(lastStatus)) return;
    if (std::find(lostNumbers_.begin(), lostNumbers_.end(), number) != lostNumbers_.end()) return;
    lostNumbers_.push_back(number);
    Say("kestrin: controller " + std::to_string(number) + " does not answer (" + Hex(lastStatus) +
        "); its rows are left out until it answers again");
    if (!lost_) {
        lost_ = true;
        // Found by a request: the poll thread tries at once instead of after its pause.
        pollPause.Cut();
    }
}

void CControllerMib::NoteLostControllers() {
    if (!host) return;
    for (const model::CController& c : host->controllers) NoteIfLost(c);
}

void CControllerMib::FindAgain() {
    if (!lost_ || !host) return;
    // The objects are replaced: no monitor may run on them any more.
    for (model::CController& c : host->controllers) StopMonitors(c);
    if (departed_.empty()) {
        departed_.swap(host->controllers);
    } else {
        host->controllers.clear();  // the set of a try that did not find every controller
    }
    const bool connected = host->ConnectNoLogin();
    bool every = connected && host->controllers.size() >= departed_.size();
    for (model::CController& c : host->controllers) {
        // A scan the firmware refuses is no loss: the controller answers.
        if (!c.Rescan() && model::AccessLost(StatusOf(c))) {
            every = false;
            NoteIfLost(c);
        }
    }
    RememberSignatures();
    if (!every) return;

    for (model::CController& c : host->controllers) {
        const model::CController* former = Former(departed_, c);
        if (!former) continue;
        // The monitors it had, where they can start; one that cannot leaves the controller as it was.
        static_cast<void>(c.SetRefreshInterval1(former->refreshInterval.load()));
        static_cast<void>(c.SetRefreshInterval2(former->statusInterval.load()));
        model::CarryRefreshIntervals(c, *former, true);
    }
    departed_.clear();
    lost_ = false;
    for (int32_t number : lostNumbers_) Say("kestrin: controller " + std::to_string(number) + " answers again");
    lostNumbers_.clear();
}

void CControllerMib::RememberSignatures() {
    const size_t count = host ? host->controllers.size() : 0;
    signatures_.assign(count, 0);
    deliveredEvents_.assign(count, 0);
    for (size_t k = 0; k < count; ++k) {
        const model::CController& c = host->controllers[k];
        (void)ReadConfigurationSignature(static_cast<uint16_t>(c.number), signatures_[k]);
    }
}

void CControllerMib::FollowConfiguration() {
    if (!host || lost_) return;
    if (signatures_.size() != host->controllers.size()) RememberSignatures();
    for (size_t k = 0; k < host->controllers.size(); ++k) {
        model::CController& c = host->controllers[k];
        uint64_t signature = 0;
        const ctrlaccess::ResultCode rc = ReadConfigurationSignature(static_cast<uint16_t>(c.number), signature);
        if (rc != ctrlaccess::RESULT_OK) {
            NoteIfLost(c.number, rc);
            continue;
        }
        if (signature == signatures_[k] && !deliveredEvents_[k]) continue;
        signatures_[k] = signature;
        deliveredEvents_[k] = 0;
        // The description first (cache switches, channel settings), then the drives and
        // devices: a rescan alone reads only the second.
        const bool described = c.Refresh();
        if (!c.Rescan() || !described) NoteIfLost(c);
    }
}

}  // namespace snmpagent
