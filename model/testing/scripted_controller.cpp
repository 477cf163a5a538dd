/*
 * Turns a script of controller properties into a table of answers, one under each request code.
 * Some answers are byte records laid out once here from the script's values or from constants.
 * Others are functions that run when a request arrives and write into its data buffer, so their
 * result can depend on the selector, parameter set, channel range or address asked for. Values are
 * chosen so that a test can tell from the bytes which request produced them.
 */
#include "model/testing/scripted_controller.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/request_record.h"
#include "access/system_records.h"

namespace model::testing {

namespace {

using namespace ctrlaccess;

// Starts at zero, so fields that are not filled in afterwards read as 0 and short texts end in a
// zero byte.
std::vector<uint8_t> Record(size_t size) { return std::vector<uint8_t>(size, 0); }

// The channel description: the head asks for no entry (the count only), one channel, or a
// range of channels.
Answer ChannelDescription(const ControllerScript& script) {
    if (!script.describedChannels.has_value()) return Fail(0x01000007);
    const uint8_t channels = *script.describedChannels;
    const uint8_t kind = script.describedKind;
    // The two values are captured by copy because the answer runs after this function has returned
    // and must not refer back to the script.
    return [channels, kind](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) -> ResultCode {
        if (data.size() < CHANNEL_DESCRIPTION_HEAD_SIZE) return 0x01000006;
        // Set ahead of the loop, so a request for no entries still gets the count.
        data[7] = channels;
        const uint8_t wanted = data[4];
        const uint8_t first = data[5];
        for (uint8_t i = 0; i < wanted; ++i) {
            const size_t at = CHANNEL_DESCRIPTION_HEAD_SIZE + CHANNEL_ENTRY_SIZE * i;
            // A buffer too short for the wanted entries fails the request, but the count and the
            // entries that did fit have already been written.
            if (at + CHANNEL_ENTRY_SIZE > data.size()) return 0x01000006;
            // Entries count up from the first channel asked for: first 4 and wanted 2 describe
            // channels 4 and 5, with 0x7004 and 0x7005 in their last words.
            const auto ch = static_cast<uint8_t>(first + i);
            PutU32(data, at, ScriptedChannelAddress(ch));
            data[at + 4] = kind;
            data[at + 5] = ch;
            PutU16(data, at + 6, static_cast<uint16_t>(0x7000 + ch));
        }
        return RESULT_OK;
    };
}

}  // namespace

ScriptedController BuildController(const ControllerScript& script) {
    ScriptedController c;
    auto& a = c.answers;
    a[Direct(REQ_DRIVER_VERSION)] = ReplyParameter(script.driverVersion);

    std::vector<uint8_t> identity = Record(CONTROLLER_IDENTITY_SIZE);
    PutU16(identity, 0, script.pciLocation);
    identity[2] = script.typeCode;
    PutU16(identity, 4, script.subtype);
    PutU16(identity, 10, script.identityWord1);
    PutU16(identity, 12, script.identityWord2);
    PutU16(identity, 14, script.identityWord3);
    a[Direct(REQ_CONTROLLER_IDENTITY)] = Reply(identity);

    std::vector<uint8_t> parameters = Record(CONTROLLER_PARAMETERS_SIZE);
    PutU32(parameters, 0, script.firmwareVersion);
    PutU32(parameters, 4, script.cacheOn);
    PutU32(parameters, 8, script.delayedWrite);
    a[Firmware(0x4)] = Reply(parameters);

    a[Firmware(0x15)] = Reply({script.capabilities.begin(), script.capabilities.end()});

    std::vector<uint8_t> info = Record(84);
    PutU32(info, 0, 0x00C0FFEE);
    PutU32(info, 8, script.processorCode);
    PutU32(info, 12, 32u << 20);
    info[18] = script.infoChannels;
    info[19] = script.infoFlag;
    PutU32(info, 24, script.firmwareBuild);
    PutU32(info, 28, script.firmwareSuffix);
    // The name field runs from byte 32 to the end, 52 bytes. A longer name is cut there, and one
    // of 52 bytes or more has no closing zero.
    std::copy_n(script.name.begin(), std::min<size_t>(script.name.size(), 84 - 32), info.begin() + 32);
    a[Firmware(0x28)] = Reply(info);

    a[Firmware(0x5D)] = ChannelDescription(script);

    std::vector<uint8_t> board = Record(236);  // the last byte is left as the request set it
    PutU32(board, 20, 0x0000A5A5);
    PutU32(board, 36, 1000000);
    const std::string boardText = "BOARD-TEXT";
    std::copy(boardText.begin(), boardText.end(), board.begin() + 40);
    const std::string stem = "FW2000";
    std::copy(stem.begin(), stem.end(), board.begin() + 220);
    a[Firmware(0x5F)] = Reply(board);

    // The settings blocks come back with a version word and a recognisable byte.
    auto settings = [](uint8_t mark) -> Answer {
        // The mark is captured by copy since the parameter is gone once settings returns. Only
        // bytes 4 to 7 and 12 are written; the others keep what the request sent, and the buffer
        // must hold at least 13 bytes.
        return [mark](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
            PutU32(data, 4, 0x50001);
            data[12] = mark;
            return RESULT_OK;
        };
    };
    a[Firmware(0x29)] = settings(1);
    a[Firmware(0x2A)] = settings(2);

    a[Firmware(0x4E)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        data[4] = static_cast<uint8_t>(0x40 + data[0]);  // tells the two selectors apart
        return RESULT_OK;
    };
    // Read low byte first, this is 0x12345678, so a swapped byte order shows at once.
    a[Firmware(0x2000002F)] = Reply({0x78, 0x56, 0x34, 0x12});

    // For address 0x00050000 byte 1 becomes 6 and byte 2 becomes 7; sums above 255 wrap in the
    // cast.
    a[Firmware(0x2000003E)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        // Byte k + 1 holds k + the channel's address bits 16-23, so each byte shows where it lands.
        for (size_t k = 1; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k + (r.address >> 16));
        data[0] = 0xEE;  // the firmware's own channel number; the caller's comes back
        return RESULT_OK;
    };
    a[Firmware(0x20000080)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        PutU32(data, 0, r.address);
        return RESULT_OK;
    };
    // The inverted address keeps this answer distinct from the one before it: 0x00050000 comes
    // back as 0xFFFAFFFF.
    a[Firmware(0x20000081)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        PutU32(data, 0, r.address ^ 0xFFFFFFFF);
        return RESULT_OK;
    };

    a[Firmware(0x31)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        // Set 3 comes back as 0x83; with the top bit on, even set 0 gives a nonzero byte.
        data[8] = static_cast<uint8_t>(0x80 | data[4]);  // echoes the parameter set asked for
        return RESULT_OK;
    };
    // Read as three words, low byte first: 0x00030000, 2 and 9.
    a[Firmware(0x20023)] = Reply({0x00, 0x00, 0x03, 0x00, 2, 0, 0, 0, 9, 0, 0, 0});
    a[Firmware(0x6E)] = Reply({1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    return c;
}

}  // namespace model::testing
