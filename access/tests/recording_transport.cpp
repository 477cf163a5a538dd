#include "recording_transport.h"

#include "access/local_transport.h"

namespace ctrlaccess::testing {

namespace {

std::string gName;
RecordingTransport::Handler gHandler;
std::vector<RecordedRequest> gRequests;
std::vector<std::string> gLookups;
uint32_t gEnumerateCount = 1;

ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    gLookups.emplace_back(entries.empty() ? "" : std::string(entries[0].Name()));
    for (size_t i = 0; i < entries.size() && i < count; ++i) {
        entries[i] = SystemEntry{};
        entries[i].answeredFlag = 1;
        entries[i].SetName("host" + std::to_string(i));
    }
    count = gEnumerateCount;
    return RESULT_OK;
}

ResultCode Open(std::string_view name, uint8_t& access, SystemHandle& handle, std::string_view user,
                std::string_view password) {
    return LocalOpen(name, access, handle, user, password);
}

ResultCode Request(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    RecordedRequest r;
    r.controller = controller;
    r.record = ToWire(record);
    r.data.assign(record.data.begin(), record.data.end());
    if (record.command == REQ_FIRMWARE) {
        r.body = FirmwareRequest::FromBytes(record.data);
        r.block1.assign(record.block1.begin(), record.block1.end());
    }
    gRequests.push_back(std::move(r));
    if (gHandler) return gHandler(controller, record);
    return LocalRequest(handle, controller, record);
}

ResultCode Entry(uint32_t code, void* argument) {
    if (code == TRANSPORT_START || code == TRANSPORT_STOP) return RESULT_OK;
    if (code != TRANSPORT_DESCRIBE) return RC_TRANSPORT_NOT_SUPPORTED;
    auto* d = static_cast<TransportDescriptor*>(argument);
    if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
    d->displayName = gName.c_str();
    d->enumerate = &Enumerate;
    d->open = &Open;
    d->close = &LocalClose;
    d->controllerCount = &LocalControllerCount;
    d->request = &Request;
    return RESULT_OK;
}

}  // namespace

ResultCode RecordingTransport::Install(const std::string& displayName) {
    gName = displayName;
    gHandler = nullptr;
    gRequests.clear();
    gLookups.clear();
    gEnumerateCount = 1;
    RegisterTransport(&Entry);
    return ConnectSystem(1, LOCAL_SYSTEM_NAME, "", "");
}

std::vector<RecordedRequest>& RecordingTransport::Requests() { return gRequests; }
void RecordingTransport::SetHandler(Handler handler) { gHandler = std::move(handler); }
std::vector<std::string>& RecordingTransport::LookedUpNames() { return gLookups; }
uint32_t& RecordingTransport::EnumerateCount() { return gEnumerateCount; }

}  // namespace ctrlaccess::testing
