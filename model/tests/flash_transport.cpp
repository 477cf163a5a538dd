/*
 * Imitates a controller's flash behind the transport table, so that firmware updates can be tested
 * without hardware. Request logs each firmware request and hands it to Answer, which reads or
 * changes the one global store: two flash areas, the sections the controller holds, and a buffer
 * written through a handle. Answer is strict about block layout, sums and addresses, so a wrong
 * request shows up as an error code. An area must be opened with 0x4C before 0x41 may write to it.
 * Install must come first in a test, as it replaces the store.
 */
#include "flash_transport.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/transport_table.h"

namespace model::testing {

using ctrlaccess::ControllerResult;
using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::ResultCode;
using ctrlaccess::RESULT_OK;

// A word that does not fit wholly inside the data reads as 0, so tests can look at short requests
// too.
uint32_t FlashRequest::Word(size_t at) const { return at + 4 <= data.size() ? GetU32(data, at) : 0; }

// A new area is filled with 0xFF and starts out not opened, so writes are refused until a request
// opens it.
void FlashStore::SetMain(uint32_t base, uint32_t size) { main = FlashArea{base, std::vector<uint8_t>(size, 0xFF), false}; }
void FlashStore::SetSecond(uint32_t base, uint32_t size) {
    second = FlashArea{base, std::vector<uint8_t>(size, 0xFF), false};
}

// offset counts from the start of the area, not from its base address. The range must lie inside
// the area, as nothing here checks it.
std::vector<uint8_t> FlashStore::MainBytes(uint32_t offset, size_t n) const {
    return std::vector<uint8_t>(main.bytes.begin() + offset, main.bytes.begin() + offset + static_cast<long>(n));
}
std::vector<uint8_t> FlashStore::SecondBytes(uint32_t offset, size_t n) const {
    return std::vector<uint8_t>(second.bytes.begin() + offset, second.bytes.begin() + offset + static_cast<long>(n));
}

size_t FlashStore::Count(uint32_t subOpcode) const {
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [&](const FlashRequest& r) { return r.subOpcode == subOpcode; }));
}
size_t FlashStore::WriteCount() const {
    return static_cast<size_t>(
        std::count_if(requests.begin(), requests.end(), [](const FlashRequest& r) { return r.IsWrite(); }));
}

namespace {

FlashStore gStore;

// Bytes before the data in a transfer block. One more byte follows the data, hence the + 1 in the
// size checks.
constexpr size_t kHead = 43;

// Adds the bytes as unsigned 32-bit numbers: FF 01 gives 0x100. Reads return this sum in word 36,
// and writes must bring a matching one.
uint32_t ByteSum(std::span<const uint8_t> d) {
    uint32_t s = 0;
    for (uint8_t b : d) s += b;
    return s;
}

// The block's own length words must agree with the buffer the request carries.
bool BlockConsistent(std::span<const uint8_t> block) {
    // The size test comes first because the fixed fields below are read without further checks.
    // For 100 data bytes the block is 144 long: word 0 holds 144, word 12 holds 43 and word 32
    // holds 100.
    if (block.size() < kHead + 1) return false;
    const uint32_t length = GetU32(block, 32);
    return GetU32(block, 0) == block.size() && length + kHead + 1 == block.size() && GetU32(block, 4) == 1 &&
           GetU32(block, 12) == kHead && block[40] == 1;
}

// Finds the area that contains the whole range, or null. With base 0x100000 and size 0x8000,
// address 0x107FFF fits with length 1 but not with length 2. The end is computed in 64 bits so
// that a high address cannot wrap to a low one.
FlashArea* AreaAt(uint32_t address, uint32_t length) {
    for (FlashArea* a : {&gStore.main, &gStore.second}) {
        const uint64_t end = static_cast<uint64_t>(address) + length;
        if (!a->bytes.empty() && address >= a->base && end <= a->base + static_cast<uint64_t>(a->bytes.size()))
            return a;
    }
    return nullptr;
}

ResultCode Answer(uint32_t sub, std::span<uint8_t> block) {
    // A failure planted by a test wins over everything else, so the request has no effect on the
    // store.
    if (auto it = gStore.failSubOpcode.find(sub); it != gStore.failSubOpcode.end()) return it->second;
    switch (sub) {
        case 0x2000002F:
        case 0x47:
        case 0x48:
        case 0x4F:
        case 0x4D:
            return RESULT_OK;
        case 0x44:
            // Hands out the handle that writes with 0x46 must repeat in word 24.
            PutU32(block, 0, static_cast<uint32_t>(gStore.handle));
            return RESULT_OK;
        case 0x4C: {
            // 1 opens the main area and 2 the second, which must have been given a size by
            // SetSecond. Any other number is a bad address.
            const uint32_t area = GetU32(block, 24);
            if (area == 1) gStore.main.opened = true;
            else if (area == 2 && !gStore.second.bytes.empty()) gStore.second.opened = true;
            else return ControllerResult(FLASH_BAD_ADDRESS);
            return RESULT_OK;
        }
        case 0x40:
        case 0x42: {
            if (!BlockConsistent(block)) return ControllerResult(FLASH_BAD_BLOCK);
            // For 0x40 this is a flash address that must fall in one of the areas. For 0x42 it
            // counts from the start of the held section named by word 16.
            const uint32_t offset = GetU32(block, 28);
            const uint32_t length = GetU32(block, 32);
            auto data = block.subspan(kHead, length);
            if (sub == 0x40) {
                FlashArea* a = AreaAt(offset, length);
                if (a == nullptr) return ControllerResult(FLASH_BAD_ADDRESS);
                std::copy_n(a->bytes.begin() + (offset - a->base), length, data.begin());
            } else {
                auto it = gStore.held.find(GetU32(block, 16));
                if (it == gStore.held.end()) return ControllerResult(FLASH_NO_SECTION);
                if (static_cast<uint64_t>(offset) + length > it->second.size())
                    return ControllerResult(FLASH_BAD_ADDRESS);
                std::copy_n(it->second.begin() + offset, length, data.begin());
            }
            // With corruptReadSum set the data stays right and its sum is one too high, which lets
            // a test check that the reader compares the two.
            PutU32(block, 36, ByteSum(data) + (gStore.corruptReadSum ? 1 : 0));
            return RESULT_OK;
        }
        case 0x41:
        case 0x46: {
            // Counted before any check, so refused writes count as well and failWriteAt = 1 hits
            // the first write. The planted failure returns before any byte is stored.
            ++gStore.writes;
            if (gStore.writes == gStore.failWriteAt) return gStore.writeFailure;
            if (!BlockConsistent(block)) return ControllerResult(FLASH_BAD_BLOCK);
            const uint32_t offset = GetU32(block, 28);
            const uint32_t length = GetU32(block, 32);
            auto data = block.subspan(kHead, length);
            // Compared before anything is copied, so a block with a wrong sum leaves the flash as
            // it was.
            if (ByteSum(data) != GetU32(block, 36)) return ControllerResult(FLASH_BAD_BLOCK);
            if (sub == 0x41) {
                FlashArea* a = AreaAt(offset, length);
                if (a == nullptr) return ControllerResult(FLASH_BAD_ADDRESS);
                if (!a->opened) return ControllerResult(FLASH_NOT_OPENED);
                std::copy(data.begin(), data.end(), a->bytes.begin() + (offset - a->base));
            } else {
                if (GetU32(block, 24) != static_cast<uint32_t>(gStore.handle)) return ControllerResult(FLASH_BAD_HANDLE);
                // The buffer grows to the end of the write and keeps its length for writes further
                // back. A first write of 20 bytes at offset 100 makes it 120 long, with 0xFF in
                // the 100 bytes before.
                if (gStore.handleStore.size() < offset + length) gStore.handleStore.resize(offset + length, 0xFF);
                std::copy(data.begin(), data.end(), gStore.handleStore.begin() + offset);
            }
            return RESULT_OK;
        }
        default:
            return ControllerResult(FLASH_UNKNOWN_REQUEST);
    }
}

ResultCode Request(ctrlaccess::SystemHandle, uint16_t, ctrlaccess::RequestRecord& record) {
    if (record.command != ctrlaccess::REQ_FIRMWARE) return ctrlaccess::RC_TRANSPORT_NOT_SUPPORTED;
    const auto body = ctrlaccess::FirmwareRequest::FromBytes(record.data);
    FlashRequest r;
    r.subOpcode = body.SubOpcode();
    r.parameter = body.Parameter();
    r.address = body.Address();
    r.data.assign(record.block1.begin(), record.block1.end());
    // Logged before the length check and the answer, so tests also find requests that were
    // refused. The data is a copy taken before a read fills the block.
    gStore.requests.push_back(std::move(r));
    // The length stated in the request body must equal the size of the attached block, whatever
    // the sub-opcode.
    if (record.block1.size() != body.DataLength()) return ControllerResult(FLASH_BAD_BLOCK);
    return Answer(body.SubOpcode(), record.block1);
}

ResultCode Enumerate(std::span<ctrlaccess::SystemEntry> entries, uint32_t& count) {
    // Fills an entry when there is room for one. The count is reported as 1 either way.
    if (!entries.empty() && count > 0) {
        entries[0] = ctrlaccess::SystemEntry{};
        entries[0].localFlag = 1;
        entries[0].SetName("Flash_Sys");
    }
    count = 1;
    return RESULT_OK;
}

ResultCode Open(std::string_view, uint8_t&, ctrlaccess::SystemHandle& handle, std::string_view, std::string_view) {
    handle = 1;
    return RESULT_OK;
}
ResultCode Close(ctrlaccess::SystemHandle) { return RESULT_OK; }
ResultCode Count(ctrlaccess::SystemHandle, uint32_t& count) {
    count = 1;
    return RESULT_OK;
}

ResultCode Entry(uint32_t code, void* argument) {
    if (code == ctrlaccess::TRANSPORT_START || code == ctrlaccess::TRANSPORT_STOP) return RESULT_OK;
    if (code != ctrlaccess::TRANSPORT_DESCRIBE) return ctrlaccess::RC_TRANSPORT_NOT_SUPPORTED;
    auto* d = static_cast<ctrlaccess::TransportDescriptor*>(argument);
    // Checked before the fields are filled, because the argument is an untyped pointer and its
    // size field tells whether the layouts agree.
    if (d == nullptr || d->size != ctrlaccess::TRANSPORT_DESCRIPTOR_SIZE) return ctrlaccess::RC_TRANSPORT_BAD_HANDLE;
    d->displayName = "(Flash)";
    d->enumerate = &Enumerate;
    d->open = &Open;
    d->close = &Close;
    d->controllerCount = &Count;
    d->request = &Request;
    return RESULT_OK;
}

}  // namespace

ResultCode FlashTransport::Install() {
    // The old table goes first, then the store is replaced, and the connect comes last so that its
    // requests already meet the new store. The result of the connect is returned for the test to
    // assert on.
    ctrlaccess::ResetTransportTable();
    gStore = FlashStore{};
    ctrlaccess::RegisterTransport(&Entry);
    return ctrlaccess::ConnectSystem(1, "Flash_Sys", "", "");
}

// Gives the live store, not a copy: tests set it up and inspect it through this reference. A later
// Install assigns over the same object, so the reference stays valid but its contents start
// afresh.
FlashStore& FlashTransport::Store() { return gStore; }

}  // namespace model::testing
