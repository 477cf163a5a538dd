#pragma once
// A controller's flash store in the machine file, after the controller's drives, so that a
// firmware download made by one process is there for the next. Written only when the store
// differs from a fresh controller's:
//
//   [flash N]           handle (open flash access), next_handle, areas_open (1, 2),
//                       programmed, access_programmed, board_row, main_size, main_base, second_store,
//                       second_base, extension_kb, fail_write_in, fail_status, second_size
//   [flash_bytes N]     ADDRESS = hex: the bytes written from that flash address (1 to 64 a
//                       line, each address given once); repeated when there are more lines
//                       than a section holds
//   [flash_loaded N]    OFFSET = hex: the image loaded through the flash handle, by offset
//                       in the main area (below main_size), lines like [flash_bytes]
//   [flash_held N ID]   size, OFFSET = hex: section ID the controller holds for read-back
//   [flash_second N]    OFFSET = hex: the second store, within second_size (repeated like
//                       [flash_bytes])
//
// Bytes no line names are erased (0xFF); [flash_held] and [flash_second] leave erased bytes
// out, [flash_bytes] and [flash_loaded] list every byte written.

#include <string>
#include <string_view>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

// Bytes one hexadecimal line carries at most.
inline constexpr size_t FlashLineBytes = 64;
// A held section, head and data, is at most this long (its lines fit one section).
inline constexpr size_t MaxHeldSectionBytes = 8192;

bool IsFlashSection(std::string_view name);
bool ReadFlashSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteFlashStore(int controller, const FlashStore& f);

// One line for `ctrlsim show`: what the flash holds and whether access is open.
std::string FlashSummary(const FlashStore& f);

}  // namespace sim
