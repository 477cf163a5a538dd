#pragma once
// For the drive operation tests: a scripted controller of a chosen firmware that accepts
// every configuration change, and the drives, disks and free numbers a scan would have
// left, placed into the controller by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {

inline constexpr ctrlaccess::ResultCode kRefused = 0x01000007;

// Sub-opcodes of the changes the operations send.
inline constexpr uint32_t OP_SAVE = 0x3;
inline constexpr uint32_t OP_SWAP = 0x6;
inline constexpr uint32_t OP_RECORD = 0x7;
inline constexpr uint32_t OP_NAME = 0x8;
inline constexpr uint32_t OP_BUILD = 0xE;
inline constexpr uint32_t OP_REMOVE = 0xF;
inline constexpr uint32_t OP_ADD_MEMBER = 0x10;
inline constexpr uint32_t OP_REMOVE_MEMBER = 0x11;
inline constexpr uint32_t OP_READ_CAPACITY = 0x1E;
inline constexpr uint32_t OP_WRITE_CAPACITY = 0x1F;
inline constexpr uint32_t OP_POOL_RELEASE = 0x61;
inline constexpr uint32_t OP_RECORD_NAME = 0x8000000F;
inline constexpr uint32_t OP_BUILD_ARRAY = 0x10000010;
inline constexpr uint32_t OP_ARRAY_SWAP = 0x10000019;
inline constexpr uint32_t OP_ARRAY_REACH = 0x1000002C;
inline constexpr uint32_t OP_ARRAY_CAPACITY = 0x1000002D;
inline constexpr uint32_t OP_READ_LIST = 0x10010001;
inline constexpr uint32_t OP_WRITE_LIST = 0x10010003;
inline constexpr uint32_t OP_REMOVE_HOST = 0x10010004;
inline constexpr uint32_t OP_PATCH = 0x20000027;

// A host drive list entry for the scripted answers.
struct ListEntry {
    uint8_t number = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    uint8_t attributes = 0;
    std::string name;
};

class DriveOpsFixture : public ScriptedFixture {
protected:
    // A controller of firmware x.`minor`; `change` edits its answers before it is built.
    template <class Change>
    void Use(uint8_t minor, Change change) {
        ControllerScript script;
        script.firmwareVersion = 0x0200u | minor;
        ScriptedController c = BuildController(script);
        for (uint32_t op :
             {0x9u,           OP_SAVE,        OP_SWAP,          OP_RECORD,        OP_NAME,           OP_BUILD,
              OP_REMOVE,      OP_ADD_MEMBER,  OP_REMOVE_MEMBER, OP_READ_CAPACITY, OP_WRITE_CAPACITY, OP_POOL_RELEASE,
              OP_RECORD_NAME, OP_BUILD_ARRAY, OP_ARRAY_SWAP,    OP_ARRAY_REACH,   OP_ARRAY_CAPACITY, OP_WRITE_LIST,
              OP_REMOVE_HOST, OP_PATCH})
            c.answers[Firmware(op)] = Reply({});
        // A logical drive record read: a single disk of 0x100000 sectors.
        std::vector<uint8_t> record(57, 0);
        ctrlaccess::PutU32(record, 24, 0x100000);
        ctrlaccess::PutU16(record, 36, 0xFFFF);
        c.answers[Firmware(OP_RECORD)] = Reply(record);
        change(c);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ScriptedTransport::ClearLog();
    }
    void Use(uint8_t minor) {
        Use(minor, [](ScriptedController&) {});
    }

    // A disk at `channel`, list position and target id `id`; returns its device index.
    int32_t AddDisk(int32_t channel, int32_t id) {
        CDevice& d = controller_->devices.emplace_back();
        d.channel = channel;
        d.index = id;
        d.targetId = id;
        d.lun = 0;
        d.controller = controller_.get();
        return static_cast<int32_t>(controller_->devices.size()) - 1;
    }
    // A single-disk logical drive; returns its logical index.
    int32_t AddLogical(uint16_t number, int32_t disk, uint32_t capacity = 0x100000) {
        CLogicalDrive& d = model::Editable(controller_->logicalDrives).emplace_back();
        d.number = number;
        d.kind = LOGICAL_KIND_DISK;
        d.record.SetU32(24, capacity);
        d.controller = controller_.get();
        if (disk >= 0) d.members = {disk};
        return static_cast<int32_t>(controller_->logicalDrives.size()) - 1;
    }
    void AddFreeNumbers(std::vector<int32_t> numbers) {
        for (const int32_t n : numbers) controller_->builders.emplace_back(0, n, controller_.get());
    }

    static std::vector<uint32_t> SubOpcodes() {
        std::vector<uint32_t> out;
        for (const ScriptedRequest& r : ScriptedTransport::Requests())
            if (r.command == ctrlaccess::REQ_FIRMWARE) out.push_back(r.subOpcode);
        return out;
    }
    // The firmware requests of the log that change something (reads left out).
    static std::vector<uint32_t> Changes() {
        std::vector<uint32_t> out;
        for (const uint32_t op : SubOpcodes())
            if (op != OP_RECORD && op != OP_READ_LIST && op != 0x4 && op != OP_READ_CAPACITY && op != OP_ARRAY_REACH &&
                op != 0x5D && op != 0x2000003E)
                out.push_back(op);
        return out;
    }

    std::unique_ptr<CController> controller_;
};

// Answers a host drive list read with `entries`, refusing buffers larger than `largest`.
inline Answer ListAnswer(std::vector<ListEntry> entries, size_t largest = 5116, uint8_t clusterType = 0) {
    return [entries, largest, clusterType](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) -> ResultCode {
        if (data.size() > largest) return kRefused;
        std::fill(data.begin(), data.end(), 0);
        ctrlaccess::PutU32(data, 0, static_cast<uint32_t>(entries.size()));
        ctrlaccess::PutU32(data, 4, 16);
        data[8] = 64;
        data[9] = 32;
        data[11] = clusterType;
        for (size_t i = 0; i < entries.size() && 16 + 20 * (i + 1) <= data.size(); ++i) {
            const size_t at = 16 + 20 * i;
            for (size_t k = 0; k < entries[i].name.size() && k < 8; ++k)
                data[at + k] = static_cast<uint8_t>(entries[i].name[k]);
            ctrlaccess::PutU32(data, at + 8, entries[i].size);
            data[at + 12] = entries[i].number;
            data[at + 13] = 1;
            data[at + 15] = entries[i].attributes;
            ctrlaccess::PutU32(data, at + 16, entries[i].start);
        }
        return 0;
    };
}

// The entries of a written host drive list.
inline std::vector<ListEntry> WrittenEntries(const std::vector<uint8_t>& list) {
    std::vector<ListEntry> out;
    if (list.size() < 16) return out;
    const size_t count = std::min<size_t>(ctrlaccess::GetU32(list, 0), (list.size() - 16) / 20);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 16 + 20 * i;
        ListEntry e;
        e.number = list[at + 12];
        e.size = ctrlaccess::GetU32(list, at + 8);
        e.start = ctrlaccess::GetU32(list, at + 16);
        e.attributes = list[at + 15];
        e.name.assign(reinterpret_cast<const char*>(list.data() + at),
                      strnlen(reinterpret_cast<const char*>(list.data() + at), 8));
        out.push_back(e);
    }
    return out;
}

}  // namespace model::testing
