/*
 * Reads a machine's computer name and unique name from an adapter status answer and packs such a
 * pair into the discovery datagram. An answer shorter than the fixed status part yields "unknown"
 * and an all-blank unique name.
 */
#include "service/netbios_names.h"

#include <algorithm>

namespace dolvane {

namespace nb = platform::netbios;

namespace {
bool LetterOrDigit(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

NbLocalNames NamesFromAdapterStatus(std::span<const uint8_t> status) {
    NbLocalNames n;
    n.computer = nb::MakeName("unknown");
    n.unique.fill(' ');
    if (status.size() < nb::ADAPTER_STATUS_SIZE) return n;
    std::copy_n(NB_UNIQUE_PREFIX, NB_UNIQUE_PREFIX_SIZE, n.unique.begin());
    std::copy_n(status.begin() + nb::ADAPTER_STATUS_ADDRESS_AT, nb::ADAPTER_STATUS_ADDRESS_SIZE,
                n.unique.begin() + NB_UNIQUE_PREFIX_SIZE);
    constexpr size_t countAt = nb::ADAPTER_STATUS_NAME_COUNT_AT;
    const size_t listed = status[countAt] | (status[countAt + 1] << 8);
    // The division rounds down, so an entry cut off at the end is not counted, and a listed count
    // larger than the answer holds does no harm to the loop's bounds.
    const size_t present = (status.size() - nb::ADAPTER_STATUS_SIZE) / nb::NAME_BUFFER_SIZE;
    for (size_t i = 0; i < std::min(listed, present); ++i) {
        auto entry = status.subspan(nb::ADAPTER_STATUS_SIZE + i * nb::NAME_BUFFER_SIZE, nb::NAME_BUFFER_SIZE);
        if ((entry[nb::NAME_BUFFER_FLAGS_AT] & nb::NAME_FLAGS_GROUP) || entry[nb::NAME_BUFFER_SUFFIX_AT] != 0) continue;
        size_t length = 0;
        while (length < nb::NAME_BUFFER_SUFFIX_AT && LetterOrDigit(entry[length])) ++length;
        // A name starting with any other character is passed over for the next entry, while "PC-7"
        // is cut to "PC".
        if (length == 0) continue;
        n.computer = nb::MakeName(std::string(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(length)));
        break;
    }
    return n;
}

std::array<uint8_t, NB_DISCOVERY_SIZE> DiscoveryDatagram(const NbLocalNames& names) {
    std::array<uint8_t, NB_DISCOVERY_SIZE> d{};
    // One byte is enough: the array starts zeroed, so the mark's high byte is already 0.
    d[NB_DISCOVERY_MARK_AT] = NB_DISCOVERY_MARK;
    std::copy(names.unique.begin(), names.unique.end(), d.begin() + NB_DISCOVERY_UNIQUE_AT);
    std::copy(names.computer.begin(), names.computer.end(), d.begin() + NB_DISCOVERY_COMPUTER_AT);
    return d;
}

}  // namespace dolvane
