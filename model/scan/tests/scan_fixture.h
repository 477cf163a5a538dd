#pragma once
// For the scan tests: a controller configuration described as data (channels, disks,
// logical drives, RAID-1 chains, array drives, host drives, sectors) and answered from the
// firmware's side, record by record, as the scan's requests ask for it. Tests change the
// configuration between scans, make chosen requests fail, and read the request log.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/result_code.h"
#include "model/controller/controller.h"
#include "model/testing/scripted_controller.h"

namespace model::testing {

struct FxDisk {
    uint8_t channel = 0;
    uint8_t position = 0;
    uint8_t targetId = 0;
    uint8_t lun = 0;
    uint8_t type = 0;
    uint32_t capacity = 0x100000;
    std::string product = "FIXDISK";
    uint8_t surfacePercent = 0;
    uint8_t surfaceRunning = 0;
    uint8_t surfaceCompletion = 0;
};

struct FxLogical {
    uint16_t number = 0;
    uint16_t kindWord = 0;      // 0 disk, 16 stripe, 32 chain
    std::vector<size_t> disks;  // indices into FxConfig::disks
    uint16_t next = 0xFFFF;
    uint32_t chainCount = 0;
    uint8_t state = 0;  // bit 0 fault, bit 1 building
    bool poolHotFix = false;
    std::string name;
    std::string chainName;
    uint32_t capacity = 0x100000;
};

struct FxArray {
    uint16_t number = 0;
    uint8_t level = 5;
    uint8_t state = 4;
    std::vector<uint8_t> components;  // master first
    std::string name = "ARRAY";
    uint32_t capacity = 0x300000;
    uint8_t verifyState = 0;
    uint8_t verifyPercent = 100;
};

struct FxHost {
    uint8_t number = 0;
    uint8_t base = 0;
    std::string name;
    uint32_t size = 0x100000;
    uint32_t start = 0;
    bool foreign = false;  // only in the whole-controller list
};

struct FxConfig {
    uint32_t firmwareVersion = 0x221;
    uint8_t channels = 2;
    std::array<uint8_t, 6> ownIds{7, 7, 7, 7, 7, 7};
    std::vector<FxDisk> disks;
    std::vector<FxLogical> logical;
    std::vector<FxArray> arrays;
    std::vector<FxHost> hosts;     // in the order the lists give them
    std::vector<uint16_t> listed;  // the drive number list, in its order
    uint8_t listHeads = 0;         // host drive list head geometry (0: none given)
    uint8_t listSectors = 0;
    bool refuseLargeLists = false;
    // Sectors of host drives: (host drive number, sector) to the 512 bytes.
    std::map<std::pair<uint8_t, uint32_t>, std::array<uint8_t, 512>> sectors;
    // Requests answered with a failure: sub-opcode to result (service 5).
    std::map<uint32_t, ctrlaccess::ResultCode> failing;

    // Puts the disk on its channel at the next position; returns its index.
    size_t AddDisk(uint8_t channel, uint8_t targetId, uint8_t type = 0);
};

// The fixture of the golden dump: two channels, nine disks; a RAID-5 array drive over four
// logical drives with one component missing, a RAID-1 drive of three members with one
// building, a pool hot fix drive, a split logical drive with two host drives listed out of
// order, a foreign host drive and a free disk.
FxConfig GoldenFixture();

// Installs the scripted transport with one local system, "fixture", answering from `config` (which the test may change
// later: the answers read it at each request).
void InstallFixture(std::shared_ptr<FxConfig> config);

// A controller object as the description read would leave it for `config`, without the
// description requests: number 0, the firmware version, SCSI channels.
std::unique_ptr<CController> MakeController(const FxConfig& config);

// A text of everything the scan built: counts, numbers, links both ways, texts, builders.
std::string DumpModel(const CController& controller);

}  // namespace model::testing
