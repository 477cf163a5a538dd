#pragma once
// The scripted transport set up over the local system: it keeps a copy of every record it
// is handed (the access byte never reaches the driver, so this is where tests see it) and
// then either passes the record on to the local transport or answers it with a handler
// the test installs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess::testing {

struct RecordedRequest {
    uint16_t controller = 0;
    RequestRecordWire record;
    FirmwareRequest body;         // REQ_FIRMWARE only
    std::vector<uint8_t> data;    // the data block as handed over
    std::vector<uint8_t> block1;  // REQ_FIRMWARE: the data block (copy before the answer)
};

class RecordingTransport {
public:
    // Answers a request instead of the local transport when set.
    using Handler = std::function<ResultCode(uint16_t controller, RequestRecord& record)>;

    // Registers the transport in entry 1 and connects to it ("Local_Sys" opens the local
    // controllers behind it). Returns the connect result.
    static ResultCode Install(const std::string& displayName = "Recording");

    static std::vector<RecordedRequest>& Requests();
    static void SetHandler(Handler handler);
    static std::vector<std::string>& LookedUpNames();
    // Systems the enumerate reports (count may exceed the room it was given).
    static uint32_t& EnumerateCount();
};

}  // namespace ctrlaccess::testing
