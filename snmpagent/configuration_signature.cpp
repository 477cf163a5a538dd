/*
 * Condenses several reads of one controller into a single 64-bit hash. Parameters, channel counts,
 * drive numbers and host drive entries go into one Fingerprint in a fixed order, so equal contents
 * give equal signatures. The first read that fails ends the function with its result code.
 */
#include "snmpagent/configuration_signature.h"

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"
#include "model/drives/drive_table.h"
#include "model/drives/host_drive_list.h"

#include <array>
#include <span>

namespace snmpagent {

namespace {

constexpr size_t kChannelCountEntry = 4;
constexpr size_t kDriveNumberCapacity = 255;

// 64-bit FNV-1a.
class Fingerprint {
public:
    void Add(std::span<const uint8_t> bytes) {
        // The order of the bytes matters. The product wraps modulo 2^64, which is defined for
        // unsigned numbers.
        for (uint8_t b : bytes) value_ = (value_ ^ b) * kPrime;
    }
    // Feeds the number as eight bytes, lowest first, so the hash does not depend on the byte order
    // of the machine: 1 goes in as 01 followed by seven zero bytes.
    void Add(uint64_t number) {
        std::array<uint8_t, 8> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
        Add(bytes);
    }
    uint64_t Value() const { return value_; }

private:
    static constexpr uint64_t kPrime = 0x100000001B3ULL;
    uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace

ctrlaccess::ResultCode ReadConfigurationSignature(uint16_t controller, uint64_t& signature) {
    Fingerprint f;
    // The cache switches.
    std::array<uint8_t, ctrlaccess::CONTROLLER_PARAMETERS_SIZE> parameters{};
    if (const auto rc = ctrlaccess::ReadControllerParameters(controller, parameters); rc != ctrlaccess::RESULT_OK)
        return rc;
    f.Add(parameters);

    // With each channel's own id.
    std::array<uint8_t, kChannelCountEntry * model::CONTROLLER_CHANNELS> counts{};
    if (const auto rc = ctrlaccess::ReadChannelDeviceCounts(controller, counts); rc != ctrlaccess::RESULT_OK) return rc;
    f.Add(counts);

    std::array<uint8_t, model::DRIVE_COUNT_BLOCK_SIZE> countBlock{};
    if (const auto rc = ctrlaccess::ReadDriveCount(controller, 0, ctrlaccess::ADDRESS_CONTROLLER, countBlock);
        rc != ctrlaccess::RESULT_OK)
        return rc;
    // As the scan reads them: the numbers only when there are drives.
    std::array<uint32_t, kDriveNumberCapacity> numbers{};
    size_t listed = 0;
    if (ctrlaccess::GetU32(countBlock, model::DRIVE_COUNT_AT) != 0) {
        if (const auto rc = ctrlaccess::ReadDriveNumbers(controller, numbers, listed); rc != ctrlaccess::RESULT_OK)
            return rc;
    }
    // The count goes in even when it is 0, and ahead of the numbers, so the hash marks where this
    // list ends and the next part begins.
    f.Add(listed);
    for (size_t i = 0; i < listed && i < numbers.size(); ++i) f.Add(numbers[i]);

    model::HostDriveList hosts;
    if (const auto rc = model::ReadHostDriveListOf(controller, 0, true, hosts); rc != ctrlaccess::RESULT_OK) return rc;
    f.Add(hosts.entries.size());
    for (const model::HostDriveEntry& e : hosts.entries) f.Add(e.bytes);

    // Set only after every read succeeded, so a failure leaves the caller's old value in place.
    signature = f.Value();
    return ctrlaccess::RESULT_OK;
}

}  // namespace snmpagent
