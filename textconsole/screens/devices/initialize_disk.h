#pragma once
// The transfer settings of a disk as the Initialize Disk menus show them.

#include <cstdint>
#include <vector>

#include "textconsole/dialog_templates.h"

namespace textconsole::screens {

// The rate menu of a channel's bus type: its items (values in 100 kB/s) and hint; no items
// for bus type 10, whose disks offer only the cache lines.
struct RateMenu {
    std::vector<DialogItem> items;
    const char* hint = nullptr;
    bool onlyCaches = false;
};
RateMenu RateMenuFor(uint8_t busType);

// The width byte of a bus type, from the disk's own: bit 4 for bus types 4, 6 and 7, bits 4
// and 5 for 8 and 9, neither for the others.
uint8_t WidthFor(uint8_t busType, uint8_t width);

// The values the menu edits.
struct DiskSettings {
    bool syncTransfer = false;
    uint32_t rate = 0;  // kB/s
    bool disconnect = false;
    bool readCache = false;
    bool writeCache = false;
    bool taggedQueues = false;
    uint32_t flags = 0;
};

// Switching a cache: below firmware x.19 read and write cache are one setting; from x.19
// the write cache stays when the disk's flags fix it.
void SwitchCache(DiskSettings& s, bool write, bool on, int firmwareMinor);
// The cache byte of the settings.
uint8_t CacheByte(const DiskSettings& s, int firmwareMinor);

}  // namespace textconsole::screens
