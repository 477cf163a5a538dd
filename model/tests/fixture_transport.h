#pragma once
// For the scan tests: a transport that hands every request, decoded, to one answer function
// and records it. Block reads and writes keep their host drive and block numbers, so a test
// can serve real partition sectors.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "access/result_code.h"

namespace model::testing {

struct FixtureRequest {
    uint16_t controller = 0;
    uint16_t command = 0;
    uint8_t requestClass = 0;
    uint16_t service = 0;      // firmware requests
    uint32_t subOpcode = 0;    // service 5
    uint32_t parameter = 0;    // firmware body's, else the record's
    uint32_t address = 0;      // service 5
    uint16_t hostDrive = 0;    // services 1 and 2
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
    std::vector<uint8_t> data;  // as sent
};

// Fills the data block (the record parameter for direct requests) and gives the result.
using FixtureAnswer = std::function<ctrlaccess::ResultCode(const FixtureRequest& request, std::span<uint8_t> data,
                                                           uint32_t& parameter)>;

class FixtureTransport {
public:
    // Takes the transport table's loadable entry and opens its one system, "fixture", with
    // `controllers` controllers.
    static void Install(FixtureAnswer answer, uint32_t controllers = 1);
    static void Uninstall();
    static std::vector<FixtureRequest> Requests();
    static void ClearLog();
    static constexpr uint16_t kIndex = 1;
};

// Requests of the log with this firmware sub-opcode (service 5).
std::vector<FixtureRequest> RequestsWith(uint32_t subOpcode);

}  // namespace model::testing
