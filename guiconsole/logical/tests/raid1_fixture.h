#pragma once
// The default machine with its RAID-1 drive 5 -> 6 (MIRROR1) edited, selected through the
// real library: what the RAID-1 component, replace drive and clean-up tests share.

#include <algorithm>
#include <string>
#include <vector>

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/testing/phys_commands_fixture.h"

namespace guiconsole::testing {

// The machine text and journal helpers of the physical command tests, for any fixture.
struct CommandTestTools : PhysCommandsTest {
    using PhysCommandsTest::Edited;
    using PhysCommandsTest::Requests;
};

// RAID-1 drive 5 counting a third member that is gone.
inline const std::pair<std::string, std::string> kThreeWayMissing{"next = 6\nchain_count = 2",
                                                                  "next = 6\nchain_count = 3"};
// RAID-1 drive 5 counting two members of which only itself is left; 6 a free drive.
inline const std::pair<std::string, std::string> kTwoWayMissing{"next = 6\nchain_count = 2", "chain_count = 2"};

// The firmware requests since the journal was cleared whose sub-opcodes are among `wanted`,
// in the order they were sent.
inline std::vector<uint32_t> Steps(const std::vector<uint32_t>& wanted) {
    std::vector<uint32_t> out;
    for (const sim::JournalEntry& e : CommandTestTools::Requests())
        if (std::find(wanted.begin(), wanted.end(), e.subOpcode) != wanted.end()) out.push_back(e.subOpcode);
    return out;
}

}  // namespace guiconsole::testing
