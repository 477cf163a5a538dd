/*
 * Turns the records read from the system into the fixed-size form a host keeps, cutting text and
 * processor lists that are too long.
 */
#include "model/host_info_block.h"

#include <algorithm>

namespace model {

HostOsRecord OsRecordFrom(const ctrlaccess::OsInfo& info) {
    HostOsRecord r;
    r.osFlags = info.platform;
    r.osMajor = info.major;
    r.osMinor = info.minor;
    r.osBuild = info.build;
    SetFixedText(r.osText, info.text);
    return r;
}

HostSystemRecord SystemRecordFrom(const ctrlaccess::SystemInfo& info) {
    HostSystemRecord r;
    r.memoryKB = info.memoryKb;
    r.word4 = info.reserved;
    r.processorCount = info.processorCount;
    const size_t n = std::min(info.processors.size(), HOST_MAX_PROCESSORS);
    for (size_t i = 0; i < n; ++i) {
        const ctrlaccess::ProcessorEntry& p = info.processors[i];
        // The source's model becomes the family here and its two revision parts the model and
        // stepping, so the order matters.
        r.processors[i] = HostProcessorRecord{p.architecture, p.model, p.revisionHigh, p.revisionLow};
    }
    return r;
}

}  // namespace model
