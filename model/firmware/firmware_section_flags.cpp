/*
 * Picks the table that tells the update how to treat each section of an image. A set board byte
 * indexes the fixed board rows, while the unset value falls back to one of two family tables,
 * amended for families 35 and 37. The tables are constants, so an amendment touches just the
 * caller's copy.
 */
#include "model/firmware/firmware_section_flags.h"

namespace model {

namespace {

// The older controller series (families 34 and 35).
constexpr SectionFlags kOlderSeries = {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1,
                                       2, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
// Every newer family.
constexpr SectionFlags kNewerSeries = {2, 129, 2,   2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2,
                                       2, 2,   131, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2};

// Entries are indexed by section id. 129 is 0x80 + 1, required and allowed in the second area; 131
// is 0x80 + 3, optional and allowed there.
constexpr std::array<SectionFlags, BOARD_ROW_LAST + 1> kBoardRows = {{
    /* 0 */ {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 1 */ {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 2 */ {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 3 */ {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 4 */ {2, 1, 1, 2, 1, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 5 */ {2, 1, 2, 1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 6 */ {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1, 2, 1, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 7 */ {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 8 */ {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 1, 2, 1, 1, 3, 2, 2, 2, 2, 2},
    /* 9 */ {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 1, 2, 1, 1, 3, 1, 2, 2, 2, 2},
    /* 10 */ {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 2, 2, 1, 1, 3, 1, 2, 2, 2, 2},
    /* 11 */ {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2},
    /* 12 */ {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 1},
}};

}  // namespace

bool ChooseSectionFlags(uint8_t boardByte, int32_t family, SectionFlags& flags) {
    if (boardByte == BOARD_BYTE_UNSET) {
        if (family == 34 || family == 35) {
            flags = kOlderSeries;
            if (family == 35) {
                // The older table holds 1 at index 17 and 2 at index 18; family 35 exchanges them,
                // so it needs section 18 instead of 17.
                flags[17] = SECTION_SKIP;
                flags[18] = SECTION_REQUIRED;
            }
        } else {
            flags = kNewerSeries;
            if (family == 37) flags[26] = SECTION_REQUIRED;
        }
        return true;
    }
    // Must come before the index, since bytes 13 to 254 have no row. On false, flags keeps what
    // the caller had in it.
    if (boardByte > BOARD_ROW_LAST) return false;
    flags = kBoardRows[boardByte];
    return true;
}

}  // namespace model
