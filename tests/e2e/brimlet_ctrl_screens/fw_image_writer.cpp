// Writes a firmware image file for the terminal tests: fw_image_writer PATH VERSION, the
// version word in hex. The image holds every section the default simulated controller
// needs and a valid checksum.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "firmware_image_builder.h"
#include "platform/machine/usage.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: fw_image_writer PATH VERSION   (VERSION the firmware version word in hex)\n";
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc != 3) return platform::machine::UsageError(kUsage);
    char* end = nullptr;
    const unsigned long version = std::strtoul(argv[2], &end, 16);
    if (end == argv[2] || *end != '\0' || version > 0xFFFFFFFFul) {
        std::fprintf(stderr, "fw_image_writer: VERSION is a hex word\n");
        return 2;
    }
    model::testing::WriteImageFile(argv[1], model::testing::DefaultControllerImage(static_cast<uint32_t>(version)));
    return 0;
}
