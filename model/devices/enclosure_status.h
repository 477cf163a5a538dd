#pragma once
// The status pages of an enclosure processor (alarm, door lock, power supplies, fans,
// temperatures) read into the flat list of values the consoles show. A device that is an
// enclosure reads its status with these; the values never go past the caller's array.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "access/result_code.h"
#include "model/devices/device.h"

namespace model {

// Element pages of SendEnclosureCommand.
inline constexpr uint8_t ENCLOSURE_PAGE_ALARM = 0;
inline constexpr uint8_t ENCLOSURE_PAGE_DOOR = 1;
inline constexpr uint8_t ENCLOSURE_PAGE_POWER = 4;
inline constexpr uint8_t ENCLOSURE_PAGE_FANS = 5;
inline constexpr uint8_t ENCLOSURE_PAGE_SENSORS = 6;
inline constexpr size_t ENCLOSURE_REQUEST_HEAD = 12;  // the answer follows the head
// The request head: u32 the enclosure address, the page at 8, the head's length at 9.
inline constexpr size_t ENCLOSURE_REQUEST_ADDRESS_AT = 0;
inline constexpr size_t ENCLOSURE_REQUEST_PAGE_AT = 8;
inline constexpr size_t ENCLOSURE_REQUEST_LENGTH_AT = 9;
// A control request (the alarm or door lock set): the head, then the value and one byte more.
inline constexpr size_t ENCLOSURE_CONTROL_VALUE_AT = ENCLOSURE_REQUEST_HEAD;
inline constexpr size_t ENCLOSURE_CONTROL_REQUEST_SIZE = ENCLOSURE_REQUEST_HEAD + 2;
// The slot state page: kSize bytes a slot, bit kInUseBit of byte kStatusAt set while a disk
// is in the slot.
struct EnclosureSlotState {
    static constexpr size_t kSize = 4;
    static constexpr size_t kStatusAt = 3;
    static constexpr uint8_t kInUseBit = 0x01;
};
// The answers of the element pages: the alarm and door lock pages one state byte, the power
// supply and fan pages one byte an element, the sensor page kSensorSize bytes a sensor and
// then the enclosure temperature.
struct EnclosurePageAnswer {
    static constexpr size_t kStateAt = 0;
    static constexpr size_t kSensorSize = 3;
    static constexpr size_t kSensorCelsiusAt = 0;  // s16, within a sensor's bytes
    static constexpr size_t kSensorStatusAt = 2;
    static constexpr size_t SensorAt(size_t i) { return kSensorSize * i; }
    static constexpr size_t TemperatureAt(size_t sensors) { return kSensorSize * sensors; }
};
// The head of an enclosure information read: u32 the selector, u32 the entry count.
inline constexpr size_t ENCLOSURE_INFO_HEAD_SIZE = 8;
inline constexpr size_t ENCLOSURE_INFO_SELECTOR_AT = 0;
inline constexpr size_t ENCLOSURE_INFO_COUNT_AT = 4;
// The slot table of an enclosure without processor is EnclosureTableLayout (controller_records.h).
// What an absent alarm or door lock reports.
inline constexpr int32_t ENCLOSURE_NO_ALARM = 2;
inline constexpr int32_t ENCLOSURE_NO_DOOR = 3;
inline constexpr int32_t ENCLOSURE_FAN_MAX = 3;

// Reads element page `page` of the enclosure processor at `address`: `length` answer bytes
// after the request head, which `answer` gets.
[[nodiscard]] ctrlaccess::ResultCode ReadEnclosurePage(uint16_t controller, uint32_t address, uint8_t page,
                                                       size_t length, std::vector<uint8_t>& answer);

// Degrees Fahrenheit of `celsius`, rounded to the nearest degree (halves away from zero).
int32_t CelsiusToFahrenheit(int32_t celsius);

// How many values the status of an enclosure with this configuration has: alarm, door
// lock, one a power supply, one a fan, the enclosure temperature and three a sensor
// (Celsius, Fahrenheit, sensor status).
size_t EnclosureStatusCount(const EnclosureConfig& config);

// Reads the pages and writes the values into `out`, at most `out.size()` of them; `written`
// becomes the number written. The first failing request ends it with its result.
[[nodiscard]] ctrlaccess::ResultCode ReadEnclosureStatusValues(uint16_t controller, uint32_t enclosureAddress,
                                                               const EnclosureConfig& config, std::span<int32_t> out,
                                                               size_t& written);

}  // namespace model
