#pragma once
// The texts the description read derives from controller words.

#include <cstdint>
#include <string>
#include <string_view>

namespace model {

// "major.minor.patch-Kbuild": bytes 3, 2 and 0 of the firmware build word in decimal (the
// last two at least two digits), 'R' for a controller with RAID-4/5 ('N' otherwise), then the
// build suffix in upper-case hexadecimal of at least three digits. Every value of the words
// gives a text; the caller cuts it to its field.
std::string FirmwareText(uint32_t firmwareBuild, uint32_t firmwareSuffix, uint8_t raidFlags);

// "major.minor" of a driver version word, the minor at least two digits: 0x0203 gives "2.03".
std::string DriverVersionText(uint16_t driverVersion);

// "[PCI bus/device]" of a PCI location word.
std::string PciText(uint16_t pciLocation);

// The channel label: "SCSI-A", "FCAL-B", ... by kind and port.
std::string ChannelLabel(bool fibre, uint8_t port);

}  // namespace model
