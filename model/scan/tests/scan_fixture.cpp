/*
 * Plays the firmware of a disk array controller from an FxConfig, so the scan can run against a
 * known set of drives, and prints the scanned model as text for comparison. InstallFixture hooks
 * the configuration into the scripted transport. From there a request passes through AnswerFixture
 * and Firmware to three answer functions, which pick their case by sub-opcode and write the reply
 * into the caller's buffer. All replies are worked out from the shared configuration at the time
 * of the request, so a test can change it between two scans. MakeController gives a controller
 * that is ready to scan without a description read.
 */
#include "model/scan/tests/scan_fixture.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "access/transport_table.h"
#include "model/fixed_text.h"

namespace model::testing {

namespace {

using namespace ctrlaccess;

// Answers a request that names a disk, logical drive or array the configuration does not hold, as
// opposed to kBadRequest, which answers a wrong buffer, head or channel address.
constexpr ResultCode kNoSuchDrive = 0x01000007;
constexpr ResultCode kBadRequest = 0x01000006;
constexpr ResultCode kUnknown = 0x01000002;
// The system is installed and then connected by this same name, so both uses must stay equal.
constexpr std::string_view kFixtureSystem = "fixture";

// The low 16 bits stay clear so that a device entry can be ORed in: position 2 on channel 1 is
// 0x00410000 | 0x102 = 0x00410102. Code that took a position for a device entry would miss every
// disk, because the entries start at 0x100.
uint32_t ChannelAddress(uint8_t ch) { return 0x00400000u + 0x10000u * ch; }
// Device entries deliberately differ from positions.
uint32_t DeviceEntry(uint8_t position) { return 0x100u + position; }

// Fills the whole field, with zeros after the text, and cuts a text that is too long. A text as
// long as the field gets no closing zero, so readers must go by the width. Writing also stops at
// the end of the buffer.
void Text(std::span<uint8_t> b, size_t at, size_t width, const std::string& t) {
    for (size_t i = 0; i < width && at + i < b.size(); ++i) b[at + i] = i < t.size() ? static_cast<uint8_t>(t[i]) : 0;
}

void Zero(std::span<uint8_t> b) { std::fill(b.begin(), b.end(), uint8_t{0}); }

// Builds the address of each disk again and compares, so it accepts exactly the addresses that the
// device list and the member list give out. The pointer leads into the configuration and lasts
// only until its disks change.
const FxDisk* DiskAt(const FxConfig& c, uint32_t address) {
    for (const FxDisk& d : c.disks)
        if ((ChannelAddress(d.channel) | DeviceEntry(d.position)) == address) return &d;
    return nullptr;
}

// The highest position plus one, not the number of disks: disks at positions 0 and 3 give 4. A
// channel without disks gives 0.
size_t Positions(const FxConfig& c, uint8_t ch) {
    size_t n = 0;
    for (const FxDisk& d : c.disks)
        if (d.channel == ch) n = std::max<size_t>(n, d.position + 1u);
    return n;
}

// A channel as a whole is addressed with the low 16 bits all set, so 0x0041FFFF is channel 1. The
// result is -1 for other addresses, a disk's own address among them.
int ChannelOfAddress(const FxConfig& c, uint32_t address) {
    for (uint8_t ch = 0; ch < c.channels; ++ch)
        if ((ChannelAddress(ch) | 0xFFFF) == address) return ch;
    return -1;
}

// Looks up by drive number, which is not the place in the list: in the golden configuration drive
// 4 is at index 3. Null means there is no such drive.
const FxLogical* Logical(const FxConfig& c, uint32_t n) {
    for (const FxLogical& l : c.logical)
        if (l.number == n) return &l;
    return nullptr;
}

const FxArray* Array(const FxConfig& c, uint32_t n) {
    for (const FxArray& a : c.arrays)
        if (a.number == n) return &a;
    return nullptr;
}

// Writes the 12 byte table entry of drive n. An unknown number, or one from 255 up, leaves the
// entry all zero. Golden drive 0 gets bytes 4, 5 and 6 set, as an existing drive that is in an
// array and is its first component. Drive 3 is listed in the array but has no logical drive, so
// its entry stays zero.
void PutTableEntry(const FxConfig& c, uint32_t n, std::span<uint8_t> e) {
    Zero(e);
    if (n >= 255 || Logical(c, n) == nullptr) return;
    e[0] = static_cast<uint8_t>(n);
    e[4] = 1;
    for (const FxArray& a : c.arrays) {
        const auto pos = std::find(a.components.begin(), a.components.end(), n);
        if (pos == a.components.end()) continue;
        e[5] = 1;
        e[6] = pos == a.components.begin() ? 1 : 0;
        // Set just for the last component of a level 4 array. At level 5 no component is singled
        // out this way.
        e[7] = a.level == 4 && pos + 1 == a.components.end() ? 1 : 0;
    }
}

// Serves both host list requests: a base from 0 up gives the host drives on that logical drive, a
// negative one gives them all. The caller puts the number of entries it has room for in the first
// word and the head size of 16 in the second, and the answer replaces the first with the real
// count.
ResultCode HostList(const FxConfig& c, std::span<uint8_t> data, int base) {
    if (data.size() < 16) return kBadRequest;
    // Must be read before the buffer is cleared below, since request and answer share the same
    // bytes.
    const uint32_t room = GetU32(data, 0);
    if (GetU32(data, 4) != 16 || data.size() < 16 + 20 * size_t{room}) return kBadRequest;
    // Lets a test play firmware that turns down requests with room for more than 100 entries,
    // however few host drives exist.
    if (c.refuseLargeLists && room > 100) return kBadRequest;
    std::vector<const FxHost*> list;
    // Foreign host drives are left out of the list for one logical drive and show up only in the
    // full list.
    for (const FxHost& h : c.hosts)
        if ((base < 0 || h.base == base) && (base < 0 || !h.foreign)) list.push_back(&h);
    // A list that does not fit is refused as a whole and never cut short, so the caller cannot
    // take a part of it for everything.
    if (list.size() > room) return kBadRequest;
    Zero(data);
    PutU32(data, 0, static_cast<uint32_t>(list.size()));
    PutU32(data, 4, 16);
    data[8] = c.listHeads;
    data[9] = c.listSectors;
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t at = 16 + 20 * i;
        Text(data, at, 8, list[i]->name);
        PutU32(data, at + 8, list[i]->size);
        // The host number goes in the low byte and the base drive in the next: number 12 on base 8
        // gives 0x080C. The two upper bytes stay zero, so no attributes are reported.
        PutU32(data, at + 12, uint32_t{list[i]->number} | (uint32_t{list[i]->base} << 8));
        PutU32(data, at + 16, list[i]->start);
    }
    return RESULT_OK;
}

// The description read's and the device scan's requests; nothing for any other.
std::optional<ResultCode> DeviceAnswer(const FxConfig& c, const ScriptedRequest& r, std::span<uint8_t> data) {
    switch (r.subOpcode) {
        case 0x4:  // parameter record: the version word first
            Zero(data);
            PutU32(data, 0, c.firmwareVersion);
            return RESULT_OK;
        // The request bytes 4 and 5 say how many channels to describe and from which one on. Byte
        // 7 of the answer is the total, so a caller may learn it from a first request for few
        // channels. A buffer too short for the channels asked for is refused.
        case 0x5D: {  // channel description
            if (data.size() < 12) return kBadRequest;
            data[7] = c.channels;
            for (uint8_t i = 0; i < data[4]; ++i) {
                const size_t at = 12 + 8 * size_t{i};
                if (at + 8 > data.size()) return kBadRequest;
                const auto ch = static_cast<uint8_t>(data[5] + i);
                PutU32(data, at, ChannelAddress(ch));
                data[at + 4] = 2;
                data[at + 5] = ch;
                PutU16(data, at + 6, 0);
            }
            return RESULT_OK;
        }
        // The first of two steps: the number of positions given here tells the caller how large a
        // buffer the device list needs, 8 + 4 bytes for each.
        case 0x20000005: {  // channel head
            const int ch = ChannelOfAddress(c, r.address);
            if (ch < 0) return kBadRequest;
            PutU32(data, 4, static_cast<uint32_t>(Positions(c, static_cast<uint8_t>(ch))));
            PutU16(data, 8, c.ownIds[static_cast<size_t>(ch)]);
            return RESULT_OK;
        }
        case 0x20000006: {  // device list
            const int ch = ChannelOfAddress(c, r.address);
            if (ch < 0) return kBadRequest;
            const size_t n = Positions(c, static_cast<uint8_t>(ch));
            if (data.size() < 8 + 4 * n) return kBadRequest;
            // Each position below the count gets an entry, even one without a disk. The gap shows
            // only when the parameters of that address are asked for and kNoSuchDrive comes back.
            for (size_t p = 0; p < n; ++p) PutU32(data, 8 + 4 * p, DeviceEntry(static_cast<uint8_t>(p)));
            return RESULT_OK;
        }
        case 0x20000000: {  // device parameters
            const FxDisk* d = DiskAt(c, r.address);
            if (d == nullptr) return kNoSuchDrive;
            Zero(data);
            Text(data, 0, 8, "FIXVEND");
            Text(data, 8, 16, d->product);
            Text(data, 24, 4, "0001");
            // This value stays when no logical drive uses the disk. In the golden configuration
            // that is the last disk of channel 1, which no logical drive takes.
            uint32_t user = 0xFFFF;
            // Logical drives hold indexes into the disk list, so the owner is found by comparing
            // places in that list. Two equal disks are still told apart.
            for (const FxLogical& l : c.logical)
                for (size_t k : l.disks)
                    if (&c.disks[k] == d) user = l.number;
            PutU32(data, 36, user);
            PutU32(data, 40, d->capacity);
            PutU16(data, 44, 512);
            data[46] = 1;
            data[48] = d->type;
            data[57] = d->targetId;
            data[58] = d->lun;
            data[64] = d->surfaceCompletion;
            data[72] = d->surfacePercent;
            data[73] = d->surfaceRunning;
            return RESULT_OK;
        }
        case 0x20011: return kUnknown;  // no disk is linked to an enclosure slot
        // An empty result is not a failure. It tells Firmware to try the next group.
        default: return std::nullopt;
    }
}

// The drive list, drive table and logical drive requests; nothing for any other.
std::optional<ResultCode> DriveAnswer(const FxConfig& c, const ScriptedRequest& r, std::span<uint8_t> data) {
    switch (r.subOpcode) {
        // Gives the count and the request 0x2 gives the numbers, both from the listed drives. That
        // list is separate from the logical drives, so a drive can exist without being listed.
        case 0x1: {
            PutU32(data, 0, static_cast<uint32_t>(c.listed.size()));
            return RESULT_OK;
        }
        case 0x2: {
            if (data.size() < 4 * c.listed.size()) return kBadRequest;
            for (size_t i = 0; i < c.listed.size(); ++i) PutU32(data, 4 * i, c.listed[i]);
            return RESULT_OK;
        }
        // The buffer's length sets how many entries are written, and entry i belongs to drive i. A
        // length that is no multiple of 12 is refused.
        case 0x1000000F: {
            if (data.size() % 12 != 0) return kBadRequest;
            for (size_t i = 0; i < data.size() / 12; ++i)
                PutTableEntry(c, static_cast<uint32_t>(i), data.subspan(12 * i, 12));
            return RESULT_OK;
        }
        // The same entries for a range of drives, behind a head of 16 bytes with the count at 0
        // and the first number at 8.
        case 0x10000034: {
            const uint32_t count = GetU32(data, 0);
            const uint32_t first = GetU32(data, 8);
            // The test of first comes before 256 - first, which would otherwise wrap round for a
            // larger value. With first at 250 a count of 6 is accepted and 7 refused.
            if (GetU32(data, 12) != 16 || first > 255 || count > 256 - first || data.size() < 16 + 12 * size_t{count})
                return kBadRequest;
            for (uint32_t i = 0; i < count; ++i) PutTableEntry(c, first + i, data.subspan(16 + 12 * size_t{i}, 12));
            return RESULT_OK;
        }
        case 0x7: {  // logical drive record, newest layout
            const FxLogical* l = Logical(c, r.address);
            if (l == nullptr) return kNoSuchDrive;
            Zero(data);
            Text(data, 0, 8, l->chainName);
            PutU32(data, 12, l->chainCount);
            data[23] = l->poolHotFix ? 1 : 0;
            PutU32(data, 24, l->capacity);
            PutU32(data, 28, 512);
            PutU32(data, 32, static_cast<uint32_t>(l->disks.size()));
            PutU32(data, 36, l->next);
            // The kind sits above the low 12 bits of its word, so a kind of 1 is stored as 0x1000.
            PutU32(data, 40, uint32_t{l->kindWord} << 12);
            Text(data, 48, 8, l->name);
            data[56] = l->state;
            return RESULT_OK;
        }
        // Gives the disks behind a logical drive, 8 bytes each with the address in the second
        // word. The same address can be sent back for the device parameters, which is how a drive
        // is linked to its devices.
        case 0x80000005: {
            const FxLogical* l = Logical(c, r.address);
            if (l == nullptr) return kNoSuchDrive;
            if (data.size() < 8 * l->disks.size()) return kBadRequest;
            Zero(data);
            for (size_t i = 0; i < l->disks.size(); ++i) {
                const FxDisk& d = c.disks[l->disks[i]];
                PutU32(data, 8 * i + 4, ChannelAddress(d.channel) | DeviceEntry(d.position));
            }
            return RESULT_OK;
        }
        default: return std::nullopt;
    }
}

// The array and host drive requests; nothing for any other.
std::optional<ResultCode> ArrayAndHostAnswer(const FxConfig& c, const ScriptedRequest& r, std::span<uint8_t> data) {
    switch (r.subOpcode) {
        case 0x10000012: {
            const FxArray* a = Array(c, r.parameter);
            if (a == nullptr) return kNoSuchDrive;
            Zero(data);
            const size_t n = a->components.size();
            data[0] = a->level;
            // Levels 4 and 5 count one component less here, since one drive's worth of space goes
            // to parity: four components at level 5 give 3. The full number is stored at 316.
            data[1] = static_cast<uint8_t>(a->level == 4 || a->level == 5 ? n - 1 : n);
            data[2] = a->state;
            // Takes the first component without a check, so an array in the configuration needs at
            // least one.
            data[3] = a->components.front();
            PutU32(data, 4, 0xA5A5);
            PutU32(data, 8, a->capacity);
            Text(data, 24, 8, a->name);
            // Runs one step past the last component to write the end entry of 0xFF. With four
            // components the fifth place, at 40 + 8 * 4 = 72, ends the list. With all 34 places
            // taken there is no end entry, and the count alone limits the list.
            for (size_t i = 0; i <= n && i < 34; ++i) {
                const size_t at = 40 + 8 * i;
                data[at] = i < n ? a->components[i] : 0xFF;
                data[at + 1] = i < n ? 0 : 0xFF;
                if (i < n) PutU32(data, at + 4, 0xA5A5);
            }
            PutU16(data, 316, static_cast<uint16_t>(n));
            data[318] = a->verifyState;
            return RESULT_OK;
        }
        case 0x1000000A:
            if (Array(c, r.parameter) == nullptr) return kNoSuchDrive;
            PutU32(data, 0, 1);
            return RESULT_OK;
        // Succeeds only for a drive that is part of a chain, by a next drive or by a chain count
        // above 1. Golden drive 4 has both, and a single drive gets kNoSuchDrive.
        case 0x63: {
            const FxLogical* l = Logical(c, r.parameter);
            if (l == nullptr || (l->next == 0xFFFF && l->chainCount <= 1)) return kNoSuchDrive;
            PutU32(data, 0, 0);
            return RESULT_OK;
        }
        case 0x1000001C: {
            const FxArray* a = Array(c, r.parameter);
            if (a == nullptr) return kNoSuchDrive;
            data[2] = a->verifyPercent;
            return RESULT_OK;
        }
        // The logical drive must exist, even though a host drive may name a base that does not.
        // Golden host drive 20 on base 30 can therefore be seen only through the full list.
        case 0x10010001:
            if (Logical(c, r.parameter) == nullptr) return kNoSuchDrive;
            return HostList(c, data, static_cast<int>(r.parameter));
        case 0x10010002: return HostList(c, data, -1);
        case 0x10010006:
            Zero(data);
            data[0] = 0x02;
            PutU32(data, 4, 0x11);
            return RESULT_OK;
        default: return std::nullopt;
    }
}

// The failing map comes first, so a test can make one sub-opcode fail for all drives, with a
// result of its choice, and leave the rest of the configuration as it is. The three groups share
// no sub-opcode, so their order does not matter.
ResultCode Firmware(const FxConfig& c, const ScriptedRequest& r, std::span<uint8_t> data) {
    if (auto it = c.failing.find(r.subOpcode); it != c.failing.end()) return it->second;
    if (const auto answer = DeviceAnswer(c, r, data)) return *answer;
    if (const auto answer = DriveAnswer(c, r, data)) return *answer;
    if (const auto answer = ArrayAndHostAnswer(c, r, data)) return *answer;
    return kUnknown;
}

// Every request but the block reads (the transport serves those from the sectors).
ResultCode AnswerFixture(const FxConfig& c, const ScriptedRequest& r, std::span<uint8_t> data) {
    // A wrong command is answered as the transport would, a wrong service as the firmware would,
    // so the caller sees at which level its request was turned down.
    if (r.command != REQ_FIRMWARE) return RC_TRANSPORT_NOT_SUPPORTED;
    if (r.service != SVC_FIRMWARE_REQUEST) return kUnknown;
    return Firmware(c, r, data);
}

// An empty list gives "[]", so a drive without links still has a visible field in the dump.
std::string Join(const std::vector<int32_t>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}

// Numbers as runs: "0-3,7,9-254".
std::string Runs(const std::vector<int32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size();) {
        // Moves j to the last number of the run that starts at i. A run of two is written with a
        // dash as well, such as "3-4", and the next round goes on behind j.
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        if (!s.empty()) s += ",";
        s += std::to_string(v[i]);
        if (j > i) s += "-" + std::to_string(v[j]);
        i = j + 1;
    }
    return s;
}

}  // namespace

// Puts the disk at the next position of its channel and returns its index in the list. Logical
// drives store that index, so disks may be added later but must not be removed or reordered.
size_t FxConfig::AddDisk(uint8_t channel, uint8_t targetId, uint8_t type) {
    FxDisk d;
    d.channel = channel;
    // Worked out before the disk joins the list, as it would otherwise count itself.
    d.position = static_cast<uint8_t>(Positions(*this, channel));
    d.targetId = targetId;
    d.type = type;
    // The name holds channel and target: channel 1 with target 2 gives "DISK-B2", which makes a
    // mixed-up disk easy to spot in a dump.
    d.product = "DISK-" + std::string(1, static_cast<char>('A' + channel)) + std::to_string(targetId);
    disks.push_back(d);
    return disks.size() - 1;
}

// One configuration with a case of each kind the scan has to link: an array with a missing
// component, a mirror chain, a hot fix drive, a split drive, a foreign host drive and a disk in no
// drive. A change here changes the dump made from it.
FxConfig GoldenFixture() {
    FxConfig c;
    // Channel 0 takes the indexes 0 to 4 and channel 1 the indexes 5 to 8. The drives below use 0
    // to 7.
    for (uint8_t id = 0; id < 5; ++id) c.AddDisk(0, id);
    for (uint8_t id = 0; id < 4; ++id) c.AddDisk(1, id);
    // Adds a logical drive on one disk and returns its index, not its number and not a pointer: a
    // pointer would go stale when the list grows with the next drive.
    auto single = [&](uint16_t number, size_t disk, std::string name) {
        FxLogical l;
        l.number = number;
        l.disks = {disk};
        l.name = std::move(name);
        c.logical.push_back(l);
        return c.logical.size() - 1;
    };
    // RAID-5 over 0, 1, 2 and 3; drive 3 is gone.
    single(0, 0, "A5_0");
    single(1, 1, "A5_1");
    single(2, 2, "A5_2");
    FxArray a;
    a.number = 0;
    a.level = 5;
    a.state = 6;
    // The array still names component 3, although no logical drive 3 is added, so the scan has to
    // cope with a component it cannot link.
    a.components = {0, 1, 2, 3};
    a.name = "RAID5";
    c.arrays.push_back(a);
    // RAID-1 of 4 -> 5 -> 6, member 6 being built.
    const size_t m4 = single(4, 3, "M_4");
    const size_t m5 = single(5, 4, "M_5");
    const size_t m6 = single(6, 5, "M_6");
    // The head of the chain carries the length and the mirror's name. The members are tied in by
    // the next numbers alone, from 4 to 5 and from 5 to 6.
    c.logical[m4].next = 5;
    c.logical[m4].chainCount = 3;
    c.logical[m4].chainName = "MIRROR";
    c.logical[m5].next = 6;
    c.logical[m6].state = 0x02;
    // Pool hot fix drive.
    c.logical[single(7, 6, "HOTFIX")].poolHotFix = true;
    // Split drive: two host drives, the later one listed first.
    single(8, 7, "SPLIT");
    c.hosts = {
        {0, 0, "RAID5", 0x300000, 0, false},         {4, 4, "MIRROR", 0x100000, 0, false},
        {12, 8, "SPLIT_B", 0x80000, 0x80000, false}, {8, 8, "SPLIT_A", 0x80000, 0, false},
        {20, 30, "OTHER", 0x40000, 0, true},
    };
    // Out of order on purpose of the data: the dump shows how the scan orders the drives. Drives 5
    // and 6 are not listed, so only the chain that starts at drive 4 leads to them.
    c.listed = {8, 4, 0, 7, 1, 2};
    return c;
}

// Both functions below share ownership of the configuration, so it lives as long as the installed
// transport needs it, and a later change through the caller's pointer shows in the next answer.
void InstallFixture(std::shared_ptr<FxConfig> config) {
    ScriptedController controller;
    controller.fallback = [config](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        return AnswerFixture(*config, r, data);
    };
    // Serves block reads from sectors stored under host drive and sector number. An empty result
    // says that the configuration has no such sector and leaves the reply to the transport.
    controller.sectors = [config](uint16_t hostDrive, uint32_t sector) -> std::optional<ScriptedSector> {
        const auto it = config->sectors.find({static_cast<uint8_t>(hostDrive), sector});
        if (it == config->sectors.end()) return std::nullopt;
        return it->second;
    };
    ScriptedSystem system;
    system.name = kFixtureSystem;
    system.local = true;
    system.systemAnswers.clear();
    system.controllers.push_back(std::move(controller));
    // The system must be installed before it can be connected, and the log is cleared last, so
    // that it holds the test's own requests and none from connecting.
    ScriptedTransport::Install("(Fixture)", {std::move(system)});
    (void)ctrlaccess::ConnectSystem(ScriptedTransport::kIndex, kFixtureSystem, "", "");
    ScriptedTransport::ClearLog();
}

// Fills in by hand what the scan needs to know about the controller, without sending a request, so
// the log stays free of a description read. The short version field keeps the low 16 bits, the
// parameter word the whole value.
std::unique_ptr<CController> MakeController(const FxConfig& config) {
    auto c = std::make_unique<CController>();
    c->number = 0;
    c->firmwareVersion = static_cast<uint16_t>(config.firmwareVersion);
    c->parameterWord = config.firmwareVersion;
    c->channelCount = config.channels;
    // The second limit keeps the loop inside the controller's fixed channel array if a
    // configuration asks for more channels.
    for (size_t ch = 0; ch < config.channels && ch < CONTROLLER_CHANNELS; ++ch)
        c->channels[ch].kind = CHANNEL_KIND_SCSI;
    return c;
}

// Writes a line for each object in the order the controller holds it, with links as indexes, so a
// changed order or a wrong link shows as a text difference. It takes no read lock, so do not call
// it while another thread rescans the controller.
std::string DumpModel(const CController& c) {
    std::ostringstream o;
    o << "devices " << c.devices.size() << " logical " << c.logicalDrives.size() << " mirror " << c.mirrorDrives.size()
      << " array " << c.arrayDrives.size() << " host " << c.hostDrives.size() << " builders " << c.builders.size()
      << "\n";
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const CDevice& d = c.devices[i];
        // Small fields go through int here and below, because a stream would write a byte as a
        // character instead of a number.
        o << "device " << i << " ch " << d.channel << " pos " << d.index << " id " << d.targetId << " lun " << d.lun
          << " type " << int{d.params.deviceType()} << " '" << d.params.vendor() << "' '" << d.params.product()
          << "' logical " << d.logicalIndex << " progress " << d.progress << "\n";
    }
    for (size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const CLogicalDrive& l = c.logicalDrives[i];
        o << "logical " << i << " number " << l.number << " kind " << l.kind << " '" << FixedTextView(l.kindText)
          << "' '" << FixedTextView(l.stateText) << "' '" << FixedTextView(l.accessText) << "' name '"
          << l.record.name() << "' table " << int{l.tableFlags[0]} << int{l.tableFlags[1]} << int{l.tableFlags[2]}
          << " members " << Join(l.members) << " mirror " << l.mirrorIndex << " array " << l.arrayIndex << " hosts "
          << Join(l.hostDriveIndices) << "\n";
    }
    for (size_t i = 0; i < c.mirrorDrives.size(); ++i) {
        const CMirrorDrive& m = c.mirrorDrives[i];
        o << "mirror " << i << " number " << m.number << " ready " << m.readyCount << " building " << m.buildingCount
          << " missing " << m.missingCount << " '" << FixedTextView(m.levelText) << "' '" << FixedTextView(m.stateText)
          << "' pool " << int{m.poolAccess} << " members " << Join(m.logicalIndices) << " array " << m.arrayIndex
          << " hosts " << Join(m.hostDrives) << "\n";
    }
    for (size_t i = 0; i < c.arrayDrives.size(); ++i) {
        const CArrayDrive& a = c.arrayDrives[i];
        o << "array " << i << " number " << a.number << " '" << FixedTextView(a.levelText) << "' '"
          << FixedTextView(a.stateText) << "' '" << FixedTextView(a.accessText) << "' name '" << a.record.name()
          << "' pool " << int{a.poolAccess} << " progress " << a.progress << " components " << Join(a.logicalIndices)
          << " hosts " << Join(a.hostDrives) << "\n";
    }
    for (size_t i = 0; i < c.hostDrives.size(); ++i) {
        const CHostDrive& h = c.hostDrives[i];
        o << "host " << i << " number " << h.number << " base " << int{h.baseNumber()} << " kind " << h.baseKind
          << " name '" << h.entry.name() << "' size " << h.entry.size() << " start " << h.entry.start() << " chs "
          << h.cylinders << "/" << int{h.heads} << "/" << int{h.sectors} << " cluster " << int{h.clusterType}
          << " owner " << h.ownerWord << " mounted " << int{h.mountedHere} << int{h.mountedByOwner} << " clusterOwner "
          << h.clusterOwner << " split " << h.splitIndex << "/" << h.splitCount << " logical " << h.logicalIndex
          << "\n";
    }
    // Builder numbers are shortened to runs, since a controller may have hundreds of them and a
    // gap is easier to see in "0-3,7" than in a full list.
    std::vector<int32_t> numbers;
    for (const CDriveBuilder& b : c.builders) numbers.push_back(b.number);
    o << "builders " << Runs(numbers) << "\n";
    return o.str();
}

}  // namespace model::testing
