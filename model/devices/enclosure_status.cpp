/*
 * Polls an enclosure processor page by page and flattens the answers into one list of integers.
 * ReadEnclosureStatusValues asks for the pages in a fixed order, sizes each request from the
 * counts in the configuration, and passes the decoded values through a Sink that bounds them to
 * the caller's array. EnclosureStatusCount gives the length of the same list, so a change to the
 * values put must be matched there.
 */
#include "model/devices/enclosure_status.h"

#include <algorithm>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_requests.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// Values go into the caller's array while it has room; the rest are counted out.
class Sink {
public:
    explicit Sink(std::span<int32_t> out) : out_(out) {}
    void Put(int32_t v) {
        // Since `n_` stops at the array's size, written() gives the values stored, not the values
        // offered.
        if (n_ < out_.size()) out_[n_++] = v;
    }
    size_t written() const { return n_; }

private:
    std::span<int32_t> out_;
    size_t n_ = 0;
};

}  // namespace

ResultCode ReadEnclosurePage(uint16_t controller, uint32_t address, uint8_t page, size_t length,
                             std::vector<uint8_t>& answer) {
    // One buffer carries the request out and the answer back: the zeroed bytes behind the head are
    // the room for the answer.
    std::vector<uint8_t> request(ENCLOSURE_REQUEST_HEAD + length, 0);
    ctrlaccess::PutU32(request, ENCLOSURE_REQUEST_ADDRESS_AT, address);
    request[ENCLOSURE_REQUEST_PAGE_AT] = page;
    request[ENCLOSURE_REQUEST_LENGTH_AT] = static_cast<uint8_t>(ENCLOSURE_REQUEST_HEAD);
    const ResultCode rc = ctrlaccess::SendEnclosureCommand(controller, request);
    // The bytes are copied out even when the command failed, so callers must check the result
    // before using `answer`.
    answer.assign(request.begin() + ENCLOSURE_REQUEST_HEAD, request.end());
    return rc;
}

int32_t CelsiusToFahrenheit(int32_t celsius) {
    // Nine fifths is taken as eighteen tenths to stay in integers: 37 gives 666, so 66 with rest
    // 6, rounded up to 67, and 99 in the end. `tenths` is even, so the rest is never exactly 5.
    const int32_t tenths = celsius * 18;
    int32_t whole = tenths / 10;
    const int32_t rest = tenths % 10;  // takes the sign of `tenths`
    if (rest > 5) ++whole;
    if (rest < -5) --whole;
    return whole + 32;
}

size_t EnclosureStatusCount(const EnclosureConfig& config) {
    // An absent alarm or door lock still takes its place in the list. With 2 supplies, 3 fans and
    // 4 sensors the count is 2 + 2 + 3 + 1 + 12 = 20.
    return 2 + size_t{config.powerSupplyCount()} + config.fanCount() + 1 + 3 * size_t{config.sensorCount()};
}

ResultCode ReadEnclosureStatusValues(uint16_t controller, uint32_t address, const EnclosureConfig& config,
                                     std::span<int32_t> out, size_t& written) {
    Sink sink(out);
    // Set to 0 here and to the real number only at the end, so a failed page reports 0 even if
    // `out` already holds some values.
    written = 0;
    std::vector<uint8_t> answer;
    ResultCode rc = RESULT_OK;

    if (config.alarm() != 0) {
        if ((rc = ReadEnclosurePage(controller, address, ENCLOSURE_PAGE_ALARM, 1, answer)) != RESULT_OK) return rc;
        sink.Put(answer[EnclosurePageAnswer::kStateAt]);
    } else {
        sink.Put(ENCLOSURE_NO_ALARM);
    }
    if (config.doorLock() != 0) {
        if ((rc = ReadEnclosurePage(controller, address, ENCLOSURE_PAGE_DOOR, 1, answer)) != RESULT_OK) return rc;
        // Moved up by one, so states 0 and 1 become 1 and 2 and stay distinct from
        // ENCLOSURE_NO_DOOR.
        sink.Put(answer[EnclosurePageAnswer::kStateAt] + 1);
    } else {
        sink.Put(ENCLOSURE_NO_DOOR);
    }

    const size_t supplies = config.powerSupplyCount();
    if ((rc = ReadEnclosurePage(controller, address, ENCLOSURE_PAGE_POWER, supplies, answer)) != RESULT_OK) return rc;
    for (size_t i = 0; i < supplies; ++i) sink.Put(answer[i]);

    const size_t fans = config.fanCount();
    if ((rc = ReadEnclosurePage(controller, address, ENCLOSURE_PAGE_FANS, fans, answer)) != RESULT_OK) return rc;
    for (size_t i = 0; i < fans; ++i) sink.Put(std::min<int32_t>(answer[i], ENCLOSURE_FAN_MAX));

    const size_t sensors = config.sensorCount();
    using Page = EnclosurePageAnswer;
    // The extra byte is the enclosure temperature behind the sensors: 4 sensors need 13 bytes,
    // with the temperature at 12.
    if ((rc = ReadEnclosurePage(controller, address, ENCLOSURE_PAGE_SENSORS, Page::TemperatureAt(sensors) + 1,
                                answer)) != RESULT_OK)
        return rc;
    // Last in the answer but put before the sensors, the order that readers of the list have to
    // expect.
    sink.Put(answer[Page::TemperatureAt(sensors)]);
    for (size_t i = 0; i < sensors; ++i) {
        // The cast restores the sign of readings below zero: 0xFFF6 becomes -10, not 65526.
        const auto celsius =
            static_cast<int16_t>(ctrlaccess::GetU16(answer, Page::SensorAt(i) + Page::kSensorCelsiusAt));
        sink.Put(celsius);
        sink.Put(CelsiusToFahrenheit(celsius));
        sink.Put(answer[Page::SensorAt(i) + Page::kSensorStatusAt]);
    }
    written = sink.written();
    return RESULT_OK;
}

}  // namespace model
