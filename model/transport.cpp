/*
 * Fills a transport's host list through a fixed buffer of 16 records. Each listing replaces the
 * one before; when it returns false, the list is empty and the status holds the reason.
 */
#include "model/transport.h"

#include <new>

#include "access/transport_table.h"
#include "model/abs_codes.h"

namespace model {

CTransport::CTransport(std::string_view text, int32_t tableIndex) : index(tableIndex) {
    SetFixedText(name, text.substr(0, TRANSPORT_NAME_LENGTH));
}

bool CTransport::ListHosts(std::optional<std::string_view> hostName) {
    hosts.clear();
    std::vector<ctrlaccess::SystemListEntry> records;
    try {
        records.resize(TRANSPORT_MAX_HOSTS);
    } catch (const std::bad_alloc&) {
        status = AbsResult(ABS_NO_MEMORY);
        return false;
    }
    if (hostName.has_value()) {
        // The first record carries the wanted name into the call, and the results are read back
        // from the same buffer.
        records[0].SetName(*hostName);
        flags |= TRANSPORT_NAMED_HOST;
    } else {
        flags &= ~TRANSPORT_NAMED_HOST;
    }
    // Starts as the buffer's room and is read afterwards as the number of systems listed.
    uint16_t count = TRANSPORT_MAX_HOSTS;
    status = ctrlaccess::EnumerateSystems(static_cast<uint16_t>(index), count, records);
    if (status != 0) return false;
    try {
        hosts.reserve(count);
        for (uint16_t i = 0; i < count && i < records.size(); ++i) {
            const ctrlaccess::SystemListEntry& r = records[i];
            hosts.emplace_back(r.Name(), index, r.remoteFlag, r.notLocalFlag, r.answeredFlag);
        }
    } catch (const std::bad_alloc&) {
        // The hosts built so far stay.
    }
    return true;
}

}  // namespace model
