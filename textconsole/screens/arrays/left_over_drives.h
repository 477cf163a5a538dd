#pragma once
// The single-disk drives a stopped change left behind, offered again where a journey would
// make its new component of a free disk: each is taken, removed (its disk is free again) or
// kept as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

// Asks about each left-over drive of at least `minimumSectors`; gives the numbers of the
// drives taken, at most `most` of them. Removing one rescans the configuration.
std::vector<uint16_t> OfferLeftOverDrives(model::CController& c, uint32_t minimumSectors, size_t most);
// The same where no drive could be taken (a journey that makes its drives of free disks):
// each left-over drive is named and offered for removal, so that its disk is free again.
void OfferToFreeLeftOverDisks(model::CController& c);

}  // namespace textconsole::screens
