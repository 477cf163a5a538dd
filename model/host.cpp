/*
 * Opens a system through a transport and builds its controllers from what it answers.
 * ConnectNoLogin and Login settle the credentials and both end in Connect, which replaces the
 * controllers; Reopen renews the connection and keeps them. Each step writes its result to the
 * shared status and a failure normally ends the sequence, so the status names the step that
 * stopped it.
 */
#include "model/host.h"

#include <new>

#include "access/direct_requests.h"
#include "access/transport_table.h"
#include "model/abs_codes.h"

namespace model {

namespace {

// Clears a credential so that the compiler cannot drop the stores as dead.
void Wipe(std::span<char> field) {
    volatile char* p = field.data();
    for (size_t i = 0; i < field.size(); ++i) p[i] = '\0';
}

}  // namespace

CHost::CHost(std::string_view hostName, int32_t transport, uint8_t remoteTransport, uint8_t loginRequired,
             uint8_t answered)
    : transportIndex(transport) {
    SetFixedText(name, hostName);
    info.remoteTransport = remoteTransport;
    info.loginRequired = loginRequired;
    info.answered = remoteTransport != 0 ? answered : 1;
}

CHost::~CHost() {
    Wipe(userName);
    Wipe(password);
}

bool CHost::Connect(int32_t transport, std::string_view systemName, std::optional<std::string_view> user,
                    std::optional<std::string_view> pass, int32_t) {
    // Emptied before the first request, so a failed connect leaves no controllers, and pointers to
    // earlier ones are invalid from here on.
    controllers.clear();

    status =
        ctrlaccess::ConnectSystem(static_cast<uint16_t>(transport), systemName, user.value_or(""), pass.value_or(""));
    // The local transport stays current when its open fails: the steps below report.
    if (status != 0 && transport > 0) return false;

    ctrlaccess::OsInfo os;
    status = ctrlaccess::ReadOsInfo(os);
    if (status != 0) return false;
    info.os = OsRecordFrom(os);
    ctrlaccess::SystemInfo system;
    system.processorCount = HOST_MAX_PROCESSORS;
    status = ctrlaccess::ReadSystemInfo(system);
    if (status != 0) return false;
    // The system records must be in place before the loop below, because each controller is
    // constructed from this info block.
    info.system = SystemRecordFrom(system);

    uint16_t count = 0;
    status = ctrlaccess::GetControllerCount(count);
    if (status != 0) return false;

    bool any = false;
    for (uint16_t n = 0; n < count; ++n) {
        try {
            // Built in place; a controller whose description read fails is taken out again.
            CController& c = controllers.emplace_back(static_cast<int32_t>(n), info.remoteTransport, info);
            status = c.status;
            if (status == 0) {
                any = true;
            } else {
                controllers.pop_back();
            }
        } catch (const std::bad_alloc&) {
            status = AbsResult(ABS_NO_MEMORY);
        }
    }
    // The loop leaves the last controller's result in the status. If the first of two builds and
    // the second fails, this turns the failure into success. With a count of 0 the status is still
    // 0 from the count request, so an empty system also succeeds.
    if (any) status = 0;
    return status == 0;
}

bool CHost::ConnectNoLogin(int32_t reserved) {
    if (NeedsLogin()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    return Connect(transportIndex, Name(), std::nullopt, std::nullopt, reserved);
}

bool CHost::Login(std::string_view user, std::string_view pass, int32_t reserved) {
    if (info.remoteTransport == 0) return Connect(transportIndex, Name(), std::nullopt, std::nullopt, reserved);
    // The stored copies are what is sent, so a 45-character password goes out as its first 40
    // characters.
    SetFixedText(userName, user);
    SetFixedText(password, pass);
    return Connect(transportIndex, Name(), FixedTextView(userName), FixedTextView(password), reserved);
}

bool CHost::Reopen(std::optional<std::string_view> user, std::optional<std::string_view> pass) {
    if (info.remoteTransport != 0 && user) {
        SetFixedText(userName, *user);
        SetFixedText(password, pass.value_or(""));
    }
    status =
        ctrlaccess::ConnectSystem(static_cast<uint16_t>(transportIndex), Name(), user.value_or(""), pass.value_or(""));
    if (status != 0) return false;
    uint16_t count = 0;
    status = ctrlaccess::GetControllerCount(count);
    if (status != 0) return false;
    for (const CController& c : controllers) {
        // Numbers run from 0 to count - 1: with a count of 2, a kept controller numbered 2 has not
        // come back.
        if (c.number >= 0 && c.number < count) continue;
        status = ctrlaccess::RC_DRIVER_CALL_FAILED;  // that controller is still away
        return false;
    }
    return true;
}

}  // namespace model
