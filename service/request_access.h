#pragma once
// The session level a remote request needs, decided by the server alone from what the
// request does: pure reads need the read-only level (1); every request that changes
// anything, and every request the table does not know, needs full access (0). The access
// byte a client puts into its packet is not consulted: several changing requests travel
// marked as reads.

#include <cstdint>
#include <span>

#include "access/request_record.h"

namespace dolvane {

// `data` is the request's data block (the 64-byte body for a firmware request) and
// `block1` the firmware request's data block; a few sub-opcodes read or change by a value
// in it.
uint16_t RequiredLevel(const ctrlaccess::RequestRecordWire& record, std::span<const uint8_t> data,
                       std::span<const uint8_t> block1);

}  // namespace dolvane
