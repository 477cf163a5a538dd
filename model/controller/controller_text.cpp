/*
 * Builds display texts by cutting bytes and bit fields out of packed words; the functions keep no
 * state and send no requests.
 */
#include "model/controller/controller_text.h"

#include "model/controller/controller_description.h"
#include "model/fixed_text.h"

namespace model {

std::string FirmwareText(uint32_t firmwareBuild, uint32_t firmwareSuffix, uint8_t raidFlags) {
    // Build 0x021C0005 with suffix 0x1A and RAID-4/5 gives "2.28.05-R01A"; bits 8 to 15 are left
    // out.
    std::string text = DecimalText((firmwareBuild >> 24) & 0xFF);
    text += '.';
    text += DecimalText((firmwareBuild >> 16) & 0xFF, 2);
    text += '.';
    text += DecimalText(firmwareBuild & 0xFF, 2);
    text += '-';
    text += (raidFlags & RAID_FLAGS_RAID45) != 0 ? 'R' : 'N';
    text += HexText(firmwareSuffix, 3);
    return text;
}

std::string DriverVersionText(uint16_t driverVersion) {
    return DecimalText(driverVersion >> 8) + "." + DecimalText(driverVersion & 0xFF, 2);
}

std::string PciText(uint16_t pciLocation) {
    // The device is the upper five bits of the low byte: 0x0218 gives "[PCI 2/3]".
    return "[PCI " + DecimalText(pciLocation >> 8) + "/" + DecimalText((pciLocation & 0xFF) >> 3) + "]";
}

std::string ChannelLabel(bool fibre, uint8_t port) {
    std::string label = fibre ? "FCAL-" : "SCSI-";
    label += static_cast<char>('A' + port);
    return label;
}

}  // namespace model
