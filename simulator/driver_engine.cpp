/*
 * Decides which device a name opens and carries out one device control call against the simulated
 * machine. ExecuteControl first identifies the controller a call concerns, then applies removal,
 * an unresponsive controller and pending faults, and only then does the work through Call. The
 * caller's work buffer serves as both input and output, so answers overwrite the request in place.
 * Two levels of failure stay apart: the outcome's ok says whether the call itself succeeded, while
 * the ReturnCode in the header carries the driver's verdict. The journal entry is filled along the
 * way, because fault matching reads it, and so that a refused call still shows what was decoded
 * before the refusal.
 */
#include "simulator/driver_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "simulator/driver_statistics.h"
#include "simulator/event_buffer.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/machine_file.h"
#include "simulator/record_layouts_driver.h"

namespace sim {
namespace {

using srb_header::kControlCode, srb_header::kHeaderLength, srb_header::kLength, srb_header::kReturnCode,
    srb_header::kSignature;

// Folds only the ASCII letters A to Z, so the result does not depend on the process locale; other
// bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "\\.\Scsi<n>:" with n written without leading zeros; -1 for any other name.
int ScsiPortOf(std::string_view name) {
    constexpr std::string_view prefix = "\\\\.\\scsi";
    // The two extra characters are the least that can follow the prefix: one digit and the colon.
    // This also makes the call to back() below valid.
    if (name.size() < prefix.size() + 2 || !EqualNoCase(name.substr(0, prefix.size()), prefix)) return -1;
    std::string_view rest = name.substr(prefix.size());
    if (rest.back() != ':') return -1;
    rest.remove_suffix(1);
    // At most two digits are accepted, so the sum below cannot overflow. "0" passes as port 0, but
    // "07" is refused, which leaves each port exactly one spelling apart from letter case.
    if (rest.empty() || rest.size() > 2 || (rest.size() == 2 && rest[0] == '0')) return -1;
    int port = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return -1;
        port = port * 10 + (c - '0');
    }
    // Two digits can still exceed the port range, so the bound is checked on the finished number.
    return port < MaxPorts ? port : -1;
}

// The driver controller number a miniport call names in its data, -1 when it names none.
int NamedController(uint32_t controlCode, std::span<const uint8_t> data) {
    // Control codes outside this list give -1. ExecuteControl then falls back to the device's own
    // controller, so on the shared device such a call matches no fault that is set for one
    // particular controller.
    switch (controlCode) {
        case DRV_CONTROLLER_INFO:
        case DRV_SUSPEND_DRIVES:
        case DRV_SUSPEND_CHANNEL:
        case DRV_FIRMWARE_COMMAND: return data.size() >= 2 ? Get16(data, driver_word::ControllerAt) : -1;
        default: return -1;
    }
}

// The work of one control call. It keeps references to the machine, the device and the journal
// entry, so it must not outlive them; ExecuteControl builds a new one for each call.
class Call {
public:
    Call(Machine& m, const Device& dev, JournalEntry& e) : m_(m), dev_(dev), e_(e) {}

    // The controller the device itself belongs to (a SCSI port's), -1 for the shared device.
    int DeviceController() const {
        if (dev_.port < 0) return -1;
        auto it = m_.ports.find(dev_.port);
        return it == m_.ports.end() ? -1 : it->second;
    }

    // A controller this device answers for: on a SCSI port only its own controller, on the
    // shared device every controller of the machine.
    Controller* Hosted(int number) {
        // A negative number means no controller was named. On a SCSI port a foreign number gives
        // null even when that controller exists in the machine, and callers report that as
        // RC_NO_SUCH_CONTROLLER.
        if (number < 0) return nullptr;
        if (dev_.port >= 0 && DeviceController() != number) return nullptr;
        return m_.Find(number);
    }

    // Set when the work altered the machine. The helpers receive it by reference, and
    // ExecuteControl merges it into the outcome after the call.
    bool changed = false;

    // Runs a miniport call whose header is sound; returns the ReturnCode.
    uint32_t Miniport(uint32_t controlCode, std::span<uint8_t> data) {
        switch (controlCode) {
            case DRV_VERSION:
                if (data.size() < 2) return RC_BAD_LENGTH;
                Put16(data, driver_word::VersionAt, m_.driverVersion);
                return RC_SUCCESS;
            case DRV_CONTROLLER_INFO: return ControllerInfo(data);
            // Accepted without reading the data or touching the machine.
            case DRV_CONFIG_CHANGED: return RC_SUCCESS;
            case DRV_SUSPEND_DRIVES:
            case DRV_SUSPEND_CHANNEL: {
                // The length must be checked before the controller number is read from the data.
                if (data.size() < 4) return RC_BAD_LENGTH;
                Controller* c = Hosted(Get16(data, driver_word::ControllerAt));
                if (!c) return RC_NO_SUCH_CONTROLLER;
                return controlCode == DRV_SUSPEND_DRIVES ? SuspendDrives(*c, data.data(), data.size(), changed)
                                                         : SuspendChannel(*c, data.data(), data.size(), changed);
            }
            case DRV_STATISTICS: return AnswerDriverStatistics(m_, DeviceController(), data, changed);
            case DRV_READ_EVENT: return ReadEvent(data);
            case DRV_LOCK: return AnswerDriverLock(m_, DeviceController(), data, MachineNow(m_), changed);
            case DRV_FIRMWARE_COMMAND: return FirmwareCommand(data);
            default: return RC_UNKNOWN_CONTROL_CODE;
        }
    }

private:
    uint32_t ControllerInfo(std::span<uint8_t> data) {
        using namespace controller_info;
        if (data.size() < Bytes) return RC_BAD_LENGTH;
        Controller* c = Hosted(Get16(data, driver_word::ControllerAt));
        if (!c) return RC_NO_SUCH_CONTROLLER;
        const ControllerIdentity& id = c->identity;
        Put8(data, TypeAt, id.type);
        Put16(data, SubtypeAt, id.subtype);
        Put16(data, Word5At, id.word5);
        Put16(data, PciLocationAt, id.pciLocation);
        Put16(data, Word9At, id.word9);
        Put16(data, Word11At, id.word11);
        Put16(data, Word13At, id.word13);
        Put16(data, Word15At, id.word15);
        return RC_SUCCESS;
    }

    // A SCSI port's device reads its controller's events, the shared device every controller's.
    uint32_t ReadEvent(std::span<uint8_t> data) {
        std::vector<int> served;
        if (dev_.port >= 0) {
            if (DeviceController() < 0) return RC_NO_SUCH_CONTROLLER;
            served.push_back(DeviceController());
        } else {
            // The shared device passes on the numbers of all controllers in the machine, so an
            // empty machine yields an empty list rather than an error here.
            for (const auto& [number, c] : m_.controllers) served.push_back(number);
        }
        return AnswerReadEvent(m_, served, data, MachineNow(m_), changed);
    }

    // Decodes the command block, checks that the lengths it declares account for the whole data
    // area, then hands the pieces to DispatchFirmware. RC_SUCCESS means only that the firmware was
    // asked; its own result goes into the block's status and info words.
    uint32_t FirmwareCommand(std::span<uint8_t> data) {
        if (data.size() < FirmwareBlockLength) return RC_BAD_LENGTH;
        using namespace firmware_request;
        Controller* c = Hosted(Get16(data, driver_word::ControllerAt));
        if (!c) return RC_NO_SUCH_CONTROLLER;
        uint16_t fwClass = Get16(data, firmware_block::ClassAt);
        if (Get16(data, firmware_block::OneAt) != 1) return RC_BAD_COMMAND_BLOCK;
        std::span<uint8_t> request = data.subspan(firmware_block::RequestAt, firmware_block::RequestBytes);
        uint16_t service = Get16(request, ServiceAt);
        e_.fwClass = fwClass;
        e_.service = service;
        e_.parameter = Get32(request, ParameterAt);

        // Kept in 64 bits because the request supplies 32-bit values: a block count times
        // BlockBytes, or two lengths added together, could wrap in 32 bits and slip past the size
        // check.
        uint64_t len1 = 0, len2 = 0;
        uint32_t subOpcode = 0, address = 0;
        if (fwClass == CLASS_FIRMWARE) {
            if (service == SVC_FIRMWARE_REQUEST) {
                len1 = Get16(request, LengthAt);
                subOpcode = Get32(request, SubOpcodeAt);
                address = Get32(request, AddressAt);
            } else if (service == SVC_READ_BLOCKS || service == SVC_WRITE_BLOCKS) {
                len1 = uint64_t{Get32(request, BlockCountAt)} * BlockBytes;
            } else {
                len1 = data.size() - FirmwareBlockLength;  // unknown service: whatever follows
            }
        } else if (fwClass == CLASS_RAW_COMMAND) {
            if (service == raw_command::Service) {
                len1 = Get32(request, raw_command::DataLengthAt);
                len2 = Get32(request, raw_command::SenseLengthAt);
            } else {
                len1 = data.size() - FirmwareBlockLength;
            }
        } else {
            return RC_BAD_COMMAND_BLOCK;
        }
        // Recorded before the size check, so that a block refused for its lengths still shows them
        // in the journal. The lengths are capped because the journal fields hold 32 bits.
        e_.subOpcode = subOpcode;
        e_.addressWord = address;
        e_.dataLength = static_cast<uint32_t>(std::min<uint64_t>(len1, UINT32_MAX));
        e_.dataLength2 = static_cast<uint32_t>(std::min<uint64_t>(len2, UINT32_MAX));
        // The match must be exact; spare bytes are refused just like missing ones. A raw command
        // declaring 100 data and 18 sense bytes needs 118 bytes after the block: data then covers
        // bytes 0 to 99 of them and data2 bytes 100 to 117. For an unknown service len1 was taken
        // from the size itself, so the check holds.
        if (FirmwareBlockLength + len1 + len2 != data.size()) return RC_BAD_COMMAND_BLOCK;

        FirmwareCall call{.machine = m_, .controller = *c};
        call.fwClass = fwClass;
        call.service = service;
        call.parameter = e_.parameter;
        call.subOpcode = subOpcode;
        call.address = address;
        // The request, data and data2 spans all point into the caller's buffer, so whatever the
        // firmware writes there is already part of the answer.
        call.request = request;
        call.data = data.subspan(FirmwareBlockLength, static_cast<size_t>(len1));
        call.data2 = data.subspan(FirmwareBlockLength + static_cast<size_t>(len1), static_cast<size_t>(len2));
        call.now = MachineNow(m_);
        DispatchFirmware(call);
        Put16(data, firmware_block::StatusAt, call.status);
        Put32(data, firmware_block::InfoAt, call.info);
        e_.firmwareStatus = call.status;
        e_.infoWord = call.info;
        changed = changed || call.changed;
        return RC_SUCCESS;
    }

    Machine& m_;
    const Device& dev_;
    JournalEntry& e_;
};

// The first pending fault that matches the call, used up by one.
std::optional<DriverFault> TakeDriverFault(Machine& m, const JournalEntry& e) {
    // List order decides when several faults match. A negative controller fits any controller and
    // a zero control code fits any call; otherwise the code may equal either the miniport control
    // code or the I/O control code.
    for (auto it = m.driverFaults.begin(); it != m.driverFaults.end(); ++it) {
        if (it->controller >= 0 && it->controller != e.controller) continue;
        if (it->controlCode != 0 && it->controlCode != e.controlCode && it->controlCode != e.ioctlCode) continue;
        // Copied first, because erasing the entry invalidates the iterator. A fault with count 2
        // drops to 1 and stays after its first match, and is erased by the second.
        DriverFault f = *it;
        if (--it->count == 0) m.driverFaults.erase(it);
        return f;
    }
    return std::nullopt;
}

}  // namespace

// The driver kind must agree with the platform asked for, so a machine set up for one kind opens
// no device of the other. The Win9x device gets port -1, which marks it as the shared device
// throughout this code.
std::optional<Device> ResolveDevice(const Machine& m, bool win9xPlatform, std::string_view name) {
    if (win9xPlatform) {
        if (m.driver == DriverKind::Win9x && EqualNoCase(name, "\\\\.\\riruvi")) return Device{std::string(name), -1};
        return std::nullopt;
    }
    int port = ScsiPortOf(name);
    if (port < 0 || m.driver != DriverKind::NT || !m.ports.count(port)) return std::nullopt;
    // The port's instance is remembered so that DeviceRemoved can later tell this port from
    // another one under the same number.
    return Device{std::string(name), port, m.PortInstance(port)};
}

// A device is gone when its port is missing or now has a different instance; reusing the port
// number does not revive an old handle. The shared device has no port and is never removed.
bool DeviceRemoved(const Machine& m, const Device& dev) {
    return dev.port >= 0 && (!m.ports.count(dev.port) || m.PortInstance(dev.port) != dev.instance);
}

// Expects work to hold at least the larger of inSize and outSize bytes, as the caller sizes it.
ControlOutcome ExecuteControl(Machine& m, const Device& dev, uint32_t ioctlCode, std::span<uint8_t> work,
                              uint32_t inSize, uint32_t outSize, JournalEntry& e) {
    ControlOutcome out;
    Call call(m, dev, e);
    e.kind = EntryKind::Control;
    e.ioctlCode = ioctlCode;
    e.inSize = inSize;
    e.outSize = outSize;
    if (DeviceRemoved(m, dev)) {
        e.fault = "device removed";
        return out;
    }

    // What the call names, for the journal and for the faults to match.
    bool miniport = ioctlCode == IOCTL_MINIPORT;
    // The header must fit both ways, since the ReturnCode is written back into it. The
    // subtractions of SrbHeaderLength further down rely on this to avoid wrapping.
    bool headerRoom = inSize >= SrbHeaderLength && outSize >= SrbHeaderLength;
    uint32_t srbLength = 0;
    std::span<uint8_t> data;
    int target = -1;  // the controller that must answer
    if (miniport && headerRoom) {
        e.controlCode = Get32(work, kControlCode);
        srbLength = Get32(work, kLength);
        e.srbLength = srbLength;
        uint32_t room = inSize - SrbHeaderLength;
        // The declared length is still unchecked here, so the span is clipped to the input that
        // really arrived. By the time Miniport runs, the length has been verified and the span
        // covers exactly srbLength bytes.
        data = work.subspan(SrbHeaderLength, std::min(srbLength, room));
        int named = NamedController(e.controlCode, data);
        // The journal and the faults go by the controller the call names, while responsiveness
        // goes by the one that must answer. If a port belongs to controller 2 and the call names
        // 5, e.controller is 5 and target is 2.
        e.controller = named >= 0 ? named : call.DeviceController();
        target = dev.port >= 0 ? call.DeviceController() : named;
    } else if (ioctlCode == IOCTL_PROBE_9X && dev.port < 0 && inSize >= 1) {
        e.controller = work[0];
        target = work[0];
    }

    // Comes before the fault lookup, so a call that times out here uses up no pending fault.
    if (const Controller* c = m.Find(target); c && !c->responding) {
        e.fault = "unresponsive";
        return out;  // the call times out
    }
    std::optional<DriverFault> fault = TakeDriverFault(m, e);
    // Taking a fault alters the machine's fault list, so it counts as a change even when the call
    // then fails.
    out.changed = fault.has_value();
    if (fault) e.fault = FaultKindName(fault->kind);
    if (fault && fault->kind == DriverFaultKind::FailCall) return out;
    if (fault && fault->kind == DriverFaultKind::ReturnCode) {
        // Without room for a header there is nowhere to put the code, so the call fails outright,
        // with the fault already used up.
        if (!(miniport && headerRoom)) return out;
        Put32(work, kReturnCode, fault->returnCode);
        e.returnCode = fault->returnCode;
        out.ok = true;
        out.bytesReturned = SrbHeaderLength;
        return out;
    }

    if (ioctlCode == IOCTL_PROBE_9X) {
        if (dev.port >= 0 || inSize < 1 || outSize < 1) return out;  // not a call this device knows
        const Controller* c = m.Find(work[0]);
        // The answer replaces the controller number in the same byte: 0 when the machine has that
        // controller, 1 when it does not.
        work[0] = c ? 0 : 1;
        e.returnCode = work[0];
        out.ok = true;
        out.bytesReturned = 1;
    } else if (miniport) {
        if (!headerRoom) return out;  // no room for a ReturnCode: the driver rejects the call
        uint32_t rc;
        // The first failed check decides the code, so a wrong header length hides a bad signature
        // or data length.
        if (Get32(work, kHeaderLength) != SrbHeaderLength) {
            rc = RC_BAD_HEADER_LENGTH;
        } else if (std::memcmp(work.data() + kSignature, SrbSignature, sizeof SrbSignature) != 0) {
            rc = RC_BAD_SIGNATURE;
        } else if (srbLength > inSize - SrbHeaderLength || srbLength > outSize - SrbHeaderLength) {
            rc = RC_BAD_LENGTH;
        } else {
            rc = call.Miniport(e.controlCode, data);
        }
        // Header errors are also reported this way: the call succeeds and the refusal is found in
        // the ReturnCode.
        Put32(work, kReturnCode, rc);
        e.returnCode = rc;
        out.ok = true;
        // Tested again because a header error skips the length check above. If 100 data bytes are
        // declared but the output has room for 50 after the header, only the header is returned.
        bool fits = srbLength <= inSize - SrbHeaderLength && srbLength <= outSize - SrbHeaderLength;
        out.bytesReturned = SrbHeaderLength + (fits ? srbLength : 0);
    } else {
        return out;  // an I/O control code the driver does not know
    }
    out.changed = out.changed || call.changed;
    // The work has been done and its changes stay reported in out.changed; only the caller is told
    // that the call failed.
    if (fault && fault->kind == DriverFaultKind::ExecuteThenFail) {
        out.ok = false;
        out.bytesReturned = 0;
    }
    return out;
}

}  // namespace sim
