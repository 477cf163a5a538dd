/*
 * Stands in for real hardware with a tree of plain objects: a session owns transports, a transport
 * its hosts, and a host its controllers. A test fills in the public members first, passes the
 * session to the screens, and afterwards reads the counters and logs that the calls left behind.
 * The levels are reached by index through pointers that stay owned by the tree, so the session has
 * to outlive every pointer taken from it.
 */
#pragma once
// A fake binding of the console's model interface: a session with scripted transports,
// hosts and controllers, whose calls are counted so tests can see what the screens did.

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "textconsole/console_model.h"

namespace textconsole::testing {

// Answers come straight from the public members, so a test can change them between two calls and
// the next call sees the new value.
class FakeController final : public ConsoleController {
public:
    ControllerFields fields;
    ctrlaccess::ResultCode status = 0;
    bool rescanResult = true;
    int rescans = 0;
    bool alarm = false;
    bool alarmReadable = true;
    int alarmSets = 0;
    // `progress` runs parallel to this by index and must not be longer: a drive not found here
    // leaves the search at checks.size(), where an extra entry would answer for it.
    std::vector<DriveCheck> checks;
    // Per entry of `checks`: the operations reported by successive polls, then none.
    std::vector<std::deque<OperationProgress>> progress;
    std::vector<std::pair<std::string, std::string>> reports;  // file, heading
    int polls = 0;
    std::vector<MainMenuItem> screensRun;  // each screen asked for, in order

    ControllerFields Fields() override { return fields; }
    ctrlaccess::ResultCode Status() override { return status; }
    bool Rescan() override {
        ++rescans;
        return rescanResult;
    }
    bool refreshResult = true;
    bool Refresh() override { return refreshResult; }
    // The state is written even when the result is false, so a caller has to go by the return
    // value and not by `on`.
    bool GetAlarm(bool& on) override {
        on = alarm;
        return alarmReadable;
    }
    // Each call is counted, also one that sets the state the alarm already had.
    bool SetAlarm(bool on) override {
        alarm = on;
        ++alarmSets;
        return true;
    }
    std::vector<DriveCheck> DriveChecks() override { return checks; }
    // Finds the drive by kind and index, the first match winning, and hands out the next scripted
    // step. With three steps queued, the fourth poll returns a default OperationProgress, as does
    // a drive without a script.
    OperationProgress PollOperation(const DriveCheck& drive) override {
        ++polls;
        size_t i = 0;
        while (i < checks.size() && (checks[i].kind != drive.kind || checks[i].index != drive.index)) ++i;
        if (i >= progress.size() || progress[i].empty()) return {};
        OperationProgress p = progress[i].front();
        progress[i].pop_front();
        return p;
    }
    bool RunScreen(MainMenuItem item) override {
        screensRun.push_back(item);
        return true;
    }
    bool WriteReport(const std::string& fileName, const std::string& heading, std::string*) override {
        // Noted before the file is opened, so a report that could not be written is in the list
        // too.
        reports.emplace_back(fileName, heading);
        std::ofstream f(fileName);
        if (!f) return false;
        f << heading << "\n";
        return static_cast<bool>(f);
    }
};

class FakeHost final : public ConsoleHost {
public:
    std::string name = "Local_Sys";
    bool answered = true;
    bool loginRequired = false;
    bool connectResult = true;
    int connects = 0;
    ctrlaccess::ResultCode status = 0;
    // A deque keeps references to its elements valid while more are added at the end, so tests and
    // the pointers from Controller can hold on to one; a vector could move them.
    std::deque<FakeController> controllers;

    std::string Name() override { return name; }
    bool Answered() override { return answered; }
    bool LoginRequired() override { return loginRequired; }
    bool ConnectNoLogin() override {
        // Counts attempts, including those that connectResult makes fail.
        ++connects;
        return connectResult;
    }
    // Logins as they were tried; one succeeds when its password is `password`.
    std::string password = "secret";
    std::vector<std::pair<std::string, std::string>> logins;
    bool Login(std::string_view user, std::string_view pass) override {
        // Recorded before it is judged, so refused logins can be checked as well. The views are
        // copied because they need not outlive the call.
        logins.emplace_back(std::string(user), std::string(pass));
        // The user name is not compared: the password decides, provided connectResult allows a
        // connection at all.
        return connectResult && pass == password;
    }
    ctrlaccess::ResultCode Status() override { return status; }
    int ControllerCount() override { return static_cast<int>(controllers.size()); }
    ConsoleController* Controller(int index) override {
        // The range is checked before the cast, since a negative index would turn into a huge
        // size_t.
        return index >= 0 && index < ControllerCount() ? &controllers[static_cast<size_t>(index)] : nullptr;
    }
};

class FakeTransport final : public ConsoleTransport {
public:
    std::string name = "(Local)";
    std::deque<FakeHost> hosts;
    int listings = 0;
    std::vector<std::string> namesAsked;  // the host name of each listing; "" for all

    std::string Name() override { return name; }
    // The name is recorded but does not filter: whatever it is, the listing succeeds as soon as
    // one host is set up. No name and an empty name both end up as "" in namesAsked.
    bool ListHosts(std::optional<std::string_view> hostName) override {
        ++listings;
        namesAsked.emplace_back(hostName ? std::string(*hostName) : std::string());
        return !hosts.empty();
    }
    int HostCount() override { return static_cast<int>(hosts.size()); }
    ConsoleHost* Host(int index) override {
        return index >= 0 && index < HostCount() ? &hosts[static_cast<size_t>(index)] : nullptr;
    }
};

class FakeSession final : public ConsoleSession {
public:
    bool openResult = true;
    bool listResult = true;
    // Stays -1 until Open is called, which tells a session that was never opened from one opened
    // in mode 0.
    int openMode = -1;
    std::deque<FakeTransport> transports;

    bool Open(int mode) override {
        openMode = mode;
        return openResult;
    }
    // Only reports the scripted result; the transports are there from the start, whether or not
    // this was called.
    bool ListTransports() override { return listResult; }
    ctrlaccess::ResultCode Status() override { return 0; }
    int TransportCount() override { return static_cast<int>(transports.size()); }
    ConsoleTransport* Transport(int index) override {
        return index >= 0 && index < TransportCount() ? &transports[static_cast<size_t>(index)] : nullptr;
    }
};

// The default machine: the local transport with the local system and two controllers.
inline std::unique_ptr<FakeSession> MakeDefaultSession(int controllerCount = 2) {
    auto session = std::make_unique<FakeSession>();
    FakeTransport& t = session->transports.emplace_back();
    FakeHost& h = t.hosts.emplace_back();
    // With the default of two, the controllers get the numbers 0 and 1 and the PCI texts 0/12 and
    // 0/13; a count of 0 leaves a host without controllers.
    for (int i = 0; i < controllerCount; ++i) {
        FakeController& c = h.controllers.emplace_back();
        c.fields.number = i;
        c.fields.name = "KV8623RZX";
        c.fields.pciText = "[PCI 0/" + std::to_string(12 + i) + "]";
        c.fields.firmwareText = "2.32.01-R03B";
        c.fields.driverText = "2.09";
        c.fields.chaining = c.fields.raid0 = c.fields.raid1 = true;
        c.fields.raidFlags = 0x32;
        c.fields.serialNumber = 0x1234;
        c.fields.firmwareVersion = 0x0220;
        c.fields.firmwareBuild = 0x00320100;
        // 64 * 2^20 = 67108864 bytes, that is 64 MB.
        c.fields.memoryBytes = 64u << 20;
        c.fields.memoryType = 5;
        c.fields.memoryCheck = 2;
    }
    return session;
}

}  // namespace textconsole::testing
